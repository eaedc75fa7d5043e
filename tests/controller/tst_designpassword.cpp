/*
 * Tests the design password store. makeHash appends a salt byte to the text's UTF-8 bytes and
 * gives the SHA-256 digest as 64 lowercase hex characters. A DesignPassword bound to a folder
 * writes that hash to the file at path(), reads it back with stored(), and deletes the file when
 * an empty password is stored. The last test puts a folder, a FIFO or a dangling link at that path
 * and checks two things: stored() returns the Unreadable marker with a reason, and NUVGUI warns,
 * turns its notification red and keeps a password in force.
 */
#include "designpassword.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "testenvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class TestDesignPassword : public QObject
{
    Q_OBJECT

private slots:
    void hashIsSaltedSha256InLowercaseHex();
    void setReadReset();
    void unwritableFolderReportsNoPassword();
    void unreadableFileKeepsDesignModeLocked_data();
    void unreadableFileKeepsDesignModeLocked();
};

void TestDesignPassword::hashIsSaltedSha256InLowercaseHex()
{
    const QByteArray h = DesignPassword::makeHash(QStringLiteral("secret"));
    // A SHA-256 digest is 32 bytes, so its hex form is 64 characters.
    QCOMPARE(h.size(), 64);
    QCOMPARE(h, h.toLower());
    QCOMPARE(DesignPassword::makeHash(QStringLiteral("secret")), h);
    QVERIFY(DesignPassword::makeHash(QStringLiteral("Secret")) != h);
    // the salt takes part: the plain digest differs
    QVERIFY(QCryptographicHash::hash("secret", QCryptographicHash::Sha256).toHex() != h);
    // The salt goes after the text's bytes, so this rebuilds the hash from its parts.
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

    // store returns the hash it wrote, as Latin-1 text, so callers need not hash again.
    const QString hash = pw.store(QStringLiteral("line-7"));
    QCOMPARE(hash, QString::fromLatin1(DesignPassword::makeHash(QStringLiteral("line-7"))));
    QCOMPARE(pw.stored(), hash);
    QFile f(pw.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), hash.toLatin1()); // exactly the 64 characters, no line end
    f.close();

    // An empty password removes the file and returns empty text, rather than storing the hash of
    // empty text.
    QVERIFY(pw.store(QString()).isEmpty());
    QVERIFY(!QFile::exists(pw.path()));
    QVERIFY(pw.stored().isEmpty());
}

void TestDesignPassword::unwritableFolderReportsNoPassword()
{
    // The folder does not exist and store is expected not to create it, so the empty result means
    // no password was saved.
    DesignPassword pw(QDir::currentPath() + QStringLiteral("/no-such-folder"));
    QVERIFY(pw.store(QStringLiteral("x")).isEmpty());
    QVERIFY(!QFile::exists(pw.path()));
}

void TestDesignPassword::unreadableFileKeepsDesignModeLocked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // Each row names the object put where the file should be and the reason text stored() must
    // give for it.
    QTest::newRow("folder") << "folder"
                            << "not a regular file";
    // opening it to read would wait for a writer for ever
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("link to nowhere") << "link"
                                     << "not a regular file";
}

void TestDesignPassword::unreadableFileKeepsDesignModeLocked()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    DesignPassword pw(QDir::currentPath());
    // mkfifo needs the path in the local 8-bit encoding.
    const QByteArray path = QFile::encodeName(pw.path());
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(pw.path()));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/hashlist.txt"), pw.path()));

    QString reason;
    // Unreadable is a distinct return value, apart from empty text (no password) and any hash.
    QCOMPARE(pw.stored(&reason), DesignPassword::Unreadable);
    QCOMPARE(reason, why);

    SerialPortCatalog::setSystemPortsIncluded(false);
    {
        NUVGUI gui;
        // The warning must be registered before passWord reads the file, and Qt Test fails the
        // test if it never appears.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("design password file .*hashlist.txt "
                                                            "cannot be read: ") +
                                             why + QStringLiteral(" - design mode stays locked")));
        // what the mode dialog asks: any text means a password is in force
        const QString stored = gui.passWord(QString(), false);
        QVERIFY(!stored.isEmpty());
        // The in-force value must not match the hash of an empty entry, so an empty entry cannot
        // open design mode.
        QVERIFY(stored != QString::fromLatin1(DesignPassword::makeHash(QString())));
        QCOMPARE(gui.notificationColor(), QStringLiteral("red"));
        QVERIFY2(gui.reportFile().contains(pw.path()) && gui.reportFile().contains(why),
                 qPrintable(gui.reportFile()));
        // read again at the next key press: still locked
        QCOMPARE(gui.passWord(QString(), false), stored);
    }
    // remove takes away the FIFO or the link and rmdir the folder; for the other kinds each call
    // just fails.
    QFile::remove(pw.path());
    QDir().rmdir(pw.path());
}

NUV_TEST_MAIN(TestDesignPassword)
#include "tst_designpassword.moc"
