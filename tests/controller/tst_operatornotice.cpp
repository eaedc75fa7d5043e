// The one table of what the notification box tells the operator, by kind:
// every kind told, each told apart, and what a kind asks of the operator
// said in its own words.
#include "operatornotice.h"
#include "testenvironment.h"

#include <QSet>
#include <QtTest>

namespace
{
using Kind = OperatorNotice::Kind;

// every kind but None; the last one declared is NotVerified
QVector<Kind> allKinds()
{
    QVector<Kind> out;
    for (int k = int(Kind::None) + 1; k <= int(Kind::NotVerified); ++k)
        out << Kind(k);
    return out;
}

// the colours the window draws the box in
const QSet<QString> kColors{"red", "orange", "yellow", "green", "blue", "transparent"};
} // namespace

class TestOperatorNotice : public QObject
{
    Q_OBJECT

private slots:
    void everyKindIsToldAndNamedApart();
    void whatAKindAsksIsWhatItsWordsAsk_data();
    void whatAKindAsksIsWhatItsWordsAsk();
    void verdictNotices_data();
    void verdictNotices();
    void argumentsGoInOnce();
};

void TestOperatorNotice::everyKindIsToldAndNamedApart()
{
    QSet<QString> names;
    QSet<QString> texts;
    for (Kind k : allKinds()) {
        const QString name = OperatorNotice::name(k);
        const QString text = OperatorNotice::text(k);
        QVERIFY2(!name.isEmpty() && !text.isEmpty(), qPrintable(QString::number(int(k))));
        QVERIFY2(kColors.contains(OperatorNotice::color(k)), qPrintable(name));
        // a script reads the name back as the kind it was
        QCOMPARE(OperatorNotice::fromName(name), k);
        QVERIFY2(!names.contains(name), qPrintable(name));
        QVERIFY2(!texts.contains(text), qPrintable(name));
        names << name;
        texts << text;
    }
    QCOMPARE(OperatorNotice::name(Kind::None), QString());
    QCOMPARE(OperatorNotice::fromName(QString()), Kind::None);
    QCOMPARE(OperatorNotice::fromName(QStringLiteral("Please remove driver")), Kind::None);
}

void TestOperatorNotice::whatAKindAsksIsWhatItsWordsAsk_data()
{
    QTest::addColumn<Kind>("kind");
    for (Kind k : allKinds())
        QTest::newRow(qPrintable(OperatorNotice::name(k))) << k;
}

void TestOperatorNotice::whatAKindAsksIsWhatItsWordsAsk()
{
    // the operator acts on the words, the demo operator and the benches on
    // the kind: they must ask the same
    QFETCH(Kind, kind);
    const QString text = OperatorNotice::text(kind);
    QCOMPARE(OperatorNotice::asksRemoval(kind),
             text.contains(QLatin1String("Please remove driver")));
    QCOMPARE(OperatorNotice::asksForDriver(kind),
             text.startsWith(QLatin1String("Please connect the next driver")));
}

void TestOperatorNotice::verdictNotices_data()
{
    using V = DriverVerdict::Kind;
    QTest::addColumn<DriverVerdict::Kind>("verdict");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("color");
    QTest::newRow("pass") << V::Pass << "Programming Complete. \n"
                          << "green";
    QTest::newRow("no barcode") << V::NoBarcode
                                << "Warning, driver was programmed but no barcode was found.  \n"
                                << "yellow";
    QTest::newRow("duplicate")
        << V::Duplicate << "Warning, driver was programmed but a duplicate barcode was found. \n"
        << "yellow";
    // not passed for want of a check: a failure, in red
    QTest::newRow("duplicate not checked")
        << V::DuplicateNotChecked
        << "Driver was programmed but NOT passed: the duplicate check could not be made. \n"
        << "red";
    QTest::newRow("mismatch") << V::Mismatch << "Programming Error, read check failed!! \n"
                              << "red";
}

void TestOperatorNotice::verdictNotices()
{
    QFETCH(DriverVerdict::Kind, verdict);
    QFETCH(QString, line);
    QFETCH(QString, color);
    QCOMPARE(OperatorNotice::verdictText(verdict),
             line + QStringLiteral(
                        "Please remove driver and wait for prompt to connect the next driver."));
    QCOMPARE(OperatorNotice::verdictColor(verdict), color);
}

void TestOperatorNotice::argumentsGoInOnce()
{
    // a path or a reason holding "%2" is shown as it is, not filled in again
    QCOMPARE(OperatorNotice::text(Kind::LotNotStarted,
                                  {QStringLiteral("L-%2"), QStringLiteral("/data/%3/L.csv"),
                                   QStringLiteral("No space left %1")}),
             QStringLiteral("Lot - L-%2 not started: its production log could not be written: "
                            "/data/%3/L.csv\nNo space left %1"));
}

NUV_TEST_MAIN(TestOperatorNotice)
#include "tst_operatornotice.moc"
