#include "designpassword.h"
#include "testenvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

class TestDesignPassword : public QObject
{
    Q_OBJECT

private slots:
    void hashIsSaltedSha256InLowercaseHex();
    void setReadReset();
    void unwritableFolderReportsNoPassword();
};

void TestDesignPassword::hashIsSaltedSha256InLowercaseHex()
{
    const QByteArray h = DesignPassword::makeHash(QStringLiteral("secret"));
    QCOMPARE(h.size(), 64);
    QCOMPARE(h, h.toLower());
    QCOMPARE(DesignPassword::makeHash(QStringLiteral("secret")), h);
    QVERIFY(DesignPassword::makeHash(QStringLiteral("Secret")) != h);
    // the salt takes part: the plain digest differs
    QVERIFY(QCryptographicHash::hash("secret", QCryptographicHash::Sha256).toHex() != h);
    QCOMPARE(h, QCryptographicHash::hash(QByteArray("secret") + DesignPassword::SaltByte,
                                         QCryptographicHash::Sha256)
                    .toHex());
    // the text ends at a zero character; non-ASCII goes in as UTF-8
    QCOMPARE(DesignPassword::makeHash(QString::fromUtf8("secret\0tail", 11)), h);
    QCOMPARE(DesignPassword::makeHash(QString::fromUtf8("s\xc3\xa9")),
             QCryptographicHash::hash(QByteArray("s\xc3\xa9") + DesignPassword::SaltByte,
                                      QCryptographicHash::Sha256)
                 .toHex());
}

void TestDesignPassword::setReadReset()
{
    DesignPassword pw(QDir::currentPath());
    QVERIFY(pw.stored().isEmpty());
    QVERIFY2(!QFile::exists(pw.path()), "reading must not create the file");

    const QString hash = pw.store(QStringLiteral("line-7"));
    QCOMPARE(hash, QString::fromLatin1(DesignPassword::makeHash(QStringLiteral("line-7"))));
    QCOMPARE(pw.stored(), hash);
    QFile f(pw.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), hash.toLatin1()); // exactly the 64 characters, no line end
    f.close();

    QVERIFY(pw.store(QString()).isEmpty());
    QVERIFY(!QFile::exists(pw.path()));
    QVERIFY(pw.stored().isEmpty());
}

void TestDesignPassword::unwritableFolderReportsNoPassword()
{
    DesignPassword pw(QDir::currentPath() + QStringLiteral("/no-such-folder"));
    QVERIFY(pw.store(QStringLiteral("x")).isEmpty());
    QVERIFY(!QFile::exists(pw.path()));
}

NUV_TEST_MAIN(TestDesignPassword)
#include "tst_designpassword.moc"
