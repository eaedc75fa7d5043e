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

// every kind but None; the last one declared is LotClosing
QVector<Kind> allKinds()
{
    // Turns each integer from the value after None up to LotClosing into a Kind. It assumes the
    // values in between are consecutive, and a kind declared after LotClosing is left out of every
    // test here until this bound changes.
    QVector<Kind> out;
    for (int k = int(Kind::None) + 1; k <= int(Kind::LotClosing); ++k)
        out << Kind(k);
    return out;
}

// the colours the window draws the box in
const QSet<QString> kColors{"red", "orange", "yellow", "green", "blue", "transparent"};
} // namespace

// Each slot with a _data companion runs once for every row that companion adds.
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
    void standingNotices_data();
    void standingNotices();
    void failureWords_data();
    void failureWords();
};

// The names and texts seen so far are kept in two sets, so the first kind that repeats either one
// fails and is named in the message.
void TestOperatorNotice::everyKindIsToldAndNamedApart()
{
    QSet<QString> names;
    QSet<QString> texts;
    for (Kind k : allKinds()) {
        const QString name = OperatorNotice::name(k);
        const QString text = OperatorNotice::text(k);
        // The failure message carries the numeric kind rather than its name, since an empty name
        // is exactly what this line can catch.
        QVERIFY2(!name.isEmpty() && !text.isEmpty(), qPrintable(QString::number(int(k))));
        QVERIFY2(kColors.contains(OperatorNotice::color(k)), qPrintable(name));
        // a script reads the name back as the kind it was
        QCOMPARE(OperatorNotice::fromName(name), k);
        QVERIFY2(!names.contains(name), qPrintable(name));
        QVERIFY2(!texts.contains(text), qPrintable(name));
        names << name;
        texts << text;
    }
    // None has no name, an empty string reads as None, and a phrase from a notice's words is not
    // taken for a name: fromName falls back to None on these inputs.
    QCOMPARE(OperatorNotice::name(Kind::None), QString());
    QCOMPARE(OperatorNotice::fromName(QString()), Kind::None);
    QCOMPARE(OperatorNotice::fromName(QStringLiteral("Please remove driver")), Kind::None);
}

void TestOperatorNotice::whatAKindAsksIsWhatItsWordsAsk_data()
{
    QTest::addColumn<Kind>("kind");
    // Each row is labelled with the kind's name, so a failing kind shows by name in the test
    // output.
    for (Kind k : allKinds())
        QTest::newRow(qPrintable(OperatorNotice::name(k))) << k;
}

void TestOperatorNotice::whatAKindAsksIsWhatItsWordsAsk()
{
    // the operator acts on the words, the demo operator and the benches on
    // the kind: they must ask the same
    QFETCH(Kind, kind);
    // The text is taken without arguments, so both phrases must sit in the fixed words rather than
    // come from a filled-in argument.
    const QString text = OperatorNotice::text(kind);
    // asksRemoval must be true exactly when the removal phrase appears anywhere in the words, e.g.
    // LotClosing, whose words end with "\nPlease remove driver." in failureWords.
    QCOMPARE(OperatorNotice::asksRemoval(kind),
             text.contains(QLatin1String("Please remove driver")));
    // asksForDriver must agree only with the start of the words: a text that mentions connecting
    // the next driver elsewhere does not count.
    QCOMPARE(OperatorNotice::asksForDriver(kind),
             text.startsWith(QLatin1String("Please connect the next driver")));
}

void TestOperatorNotice::verdictNotices_data()
{
    using V = DriverVerdict::Kind;
    QTest::addColumn<DriverVerdict::Kind>("verdict");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("color");
    // a warning or a failure stands at its fixture; a pass is covered by the next news
    QTest::addColumn<bool>("stands");
    // Each line is compared character for character, including the spaces before the newline: the
    // no-barcode line has two there, the duplicate line one.
    QTest::newRow("pass") << V::Pass << "Programming Complete. \n"
                          << "green" << false;
    QTest::newRow("no barcode") << V::NoBarcode
                                << "Warning, driver was programmed but no barcode was found.  \n"
                                << "yellow" << true;
    QTest::newRow("duplicate")
        << V::Duplicate << "Warning, driver was programmed but a duplicate barcode was found. \n"
        << "yellow" << true;
    // not passed for want of a check: a failure, in red
    QTest::newRow("duplicate not checked")
        << V::DuplicateNotChecked
        << "Driver was programmed but NOT passed: the duplicate check could not be made. \n"
        << "red" << true;
    QTest::newRow("mismatch") << V::Mismatch << "Programming Error, read check failed!! \n"
                              << "red" << true;
}

void TestOperatorNotice::verdictNotices()
{
    QFETCH(DriverVerdict::Kind, verdict);
    QFETCH(QString, line);
    QFETCH(QString, color);
    // verdictText is the verdict's own line followed directly by the shared removal request, with
    // nothing added between, since each line already ends in a space and a newline.
    QCOMPARE(OperatorNotice::verdictText(verdict),
             line + QStringLiteral(
                        "Please remove driver and wait for prompt to connect the next driver."));
    QCOMPARE(OperatorNotice::verdictColor(verdict), color);
    QFETCH(bool, stands);
    // A pass returns false and every warning and failure returns true, the yellow ones included.
    // In this verdict table, standing does not follow from colour, unlike the notice kinds below,
    // where anything that stands must be red.
    QCOMPARE(OperatorNotice::verdictStands(verdict), stands);
}

// Arguments that themselves hold %1, %2 and %3 each go in once, in order, and literally: "L-%2"
// goes in as the lot name, and its %2 is not then replaced by "/data/%3/L.csv", as substituting
// one argument at a time would do.
void TestOperatorNotice::argumentsGoInOnce()
{
    // a path or a reason holding "%2" is shown as it is, not filled in again
    QCOMPARE(OperatorNotice::text(Kind::LotNotStarted,
                                  {QStringLiteral("L-%2"), QStringLiteral("/data/%3/L.csv"),
                                   QStringLiteral("No space left %1")}),
             QStringLiteral("Lot - L-%2 not started: its production log could not be written: "
                            "/data/%3/L.csv\nNo space left %1"));
}

// Which notices stand at their fixture until its next event, never covered by
// another fixture's news: what failed or was not done, whatever its colour.
void TestOperatorNotice::standingNotices_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("stands");
    // The standing list is kept by hand: a new kind that should stand must be added here, since
    // every other kind is expected not to stand.
    const QVector<Kind> standing{
        Kind::WrongModel,       Kind::LotNotStarted,   Kind::WaitsForResume,
        Kind::LotHeldRecord,    Kind::LotHeldLine,     Kind::LotCompleteFailing,
        Kind::LotLogNotWritten, Kind::ReadCheckFailed, Kind::NotVerified,
        Kind::SaveFailed,       Kind::LabelNotPrinted, Kind::PrinterPortNotOpened,
        Kind::LookupNotMade,    Kind::UpgradeRefused,  Kind::UpgradeFailed,
        Kind::LogoNotShown,     Kind::DesignLocked,    Kind::ConfigNotChanged,
        Kind::ImportUnreadable, Kind::ConfigNotAdded};
    // None gets its own row because allKinds skips it.
    QTest::newRow("none") << Kind::None << false;
    for (Kind k : allKinds())
        QTest::newRow(qPrintable(OperatorNotice::name(k))) << k << standing.contains(k);
}

void TestOperatorNotice::standingNotices()
{
    QFETCH(Kind, kind);
    QFETCH(bool, stands);
    // stands must match the list for every kind and for None. A standing kind must also be exactly
    // red, so orange or yellow fails, with the colour found as the message.
    QCOMPARE(OperatorNotice::stands(kind), stands);
    // what stands is never shown as a success
    if (stands)
        QVERIFY2(OperatorNotice::color(kind) == QLatin1String("red"),
                 qPrintable(OperatorNotice::color(kind)));
}

// The failures' words, as the operator has always read them.
void TestOperatorNotice::failureWords_data()
{
    // Each row gives the arguments in the order the kind's text fills them; kinds whose words need
    // none, like ConfigNotChanged, take an empty list.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("save failed") << Kind::SaveFailed
                                 << QStringList{"Production log", "/data/L1.csv"}
                                 << "Production log NOT written: /data/L1.csv";
    QTest::newRow("label not printed") << Kind::LabelNotPrinted << QStringList{"out of paper"}
                                       << "Label NOT printed: out of paper";
    QTest::newRow("printer port") << Kind::PrinterPortNotOpened
                                  << QStringList{"/dev/ttyUSB3", "Permission denied"}
                                  << "Label printer port NOT opened: /dev/ttyUSB3: Permission "
                                     "denied";
    QTest::newRow("lookup") << Kind::LookupNotMade
                            << QStringList{"VQWB8240500420", "database is locked"}
                            << "Duplicate check NOT made for barcode VQWB8240500420: database "
                               "is locked";
    // ProgrammedBefore's whole text is its one argument, shown unchanged.
    QTest::newRow("programmed before")
        << Kind::ProgrammedBefore
        << QStringList{"Barcode B1 was programmed before: lot L1, station S, 2026-12-14 08:00 UTC"}
        << "Barcode B1 was programmed before: lot L1, station S, 2026-12-14 08:00 UTC";
    QTest::newRow("upgrade refused")
        << Kind::UpgradeRefused << QStringList{"/fw/a.hex", "line 3: bad checksum"}
        << "Firmware NOT upgraded: /fw/a.hex refused, line 3: bad checksum";
    // The second argument follows the first with no separator, so its own leading space is what
    // parts the sentences. With an empty second argument, as in the next row, nothing trails
    // "Verify failed".
    QTest::newRow("upgrade failed")
        << Kind::UpgradeFailed << QStringList{"Verify failed", " No bootloader answered on COM3."}
        << "Firmware NOT upgraded: Verify failed No bootloader answered on COM3.";
    QTest::newRow("upgrade failed, nothing to do")
        << Kind::UpgradeFailed << QStringList{"Verify failed", QString()}
        << "Firmware NOT upgraded: Verify failed";
    QTest::newRow("logo") << Kind::LogoNotShown << QStringList{"logo.png", "is not an image"}
                          << "Customer logo NOT shown: logo.png is not an image";
    // DesignLocked puts the reason in parentheses after the path, unlike the colon-joined reasons
    // above.
    QTest::newRow("design locked")
        << Kind::DesignLocked << QStringList{"/etc/pw", "Permission denied"}
        << "Design mode locked: the password file /etc/pw cannot be read (Permission denied)";
    QTest::newRow("config not changed")
        << Kind::ConfigNotChanged << QStringList{}
        << "Configuration NOT changed: the network database is in use and is not written from "
           "this station";
    QTest::newRow("import unreadable")
        << Kind::ImportUnreadable << QStringList{"list.json"}
        << "Nothing imported: list.json cannot be read as a configuration list";
    QTest::newRow("config not added")
        << Kind::ConfigNotAdded << QStringList{}
        << "Driver Config NOT added: the network database is in use and is not written from "
           "this station";
    QTest::newRow("paused, the driver waits")
        << Kind::PausedWaits << QStringList{"L-7"}
        << "Lot - L-7 is paused: this driver is programmed once the lot goes on.";
    // LotClosing's text carries its own removal request on a second line.
    QTest::newRow("aborting, the driver not programmed")
        << Kind::LotClosing << QStringList{"L-7"}
        << "Lot - L-7 is being aborted: this driver is not programmed.\nPlease remove driver.";
}

void TestOperatorNotice::failureWords()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    // The text is compared whole, so any changed word, space or punctuation mark in a failure's
    // words fails its row.
    QCOMPARE(OperatorNotice::text(kind, args), text);
}

NUV_TEST_MAIN(TestOperatorNotice)
#include "tst_operatornotice.moc"
