// The notification box of one fixture with no controller around it: each row
// a series of verbs, then what the box shows (text, colour, level), what it
// asks, whether it stands, and what the last verb told the window, in order.
#include "notificationbox.h"
#include "testenvironment.h"

#include <QtTest>

#include <functional>

namespace
{
using Box = NotificationBox;
using Kind = OperatorNotice::Kind;
using Verdict = DriverVerdict::Kind;
using Verb = std::function<Box::Changes(Box &)>;
using Verbs = QVector<Verb>;

// Each Verb defers one call on the box and returns the Changes that call reported. Rows can list
// calls as data, and run() replays them in order.
Verb stand(const QString &prefix, Kind kind, const QStringList &args)
{
    return [=](Box &b) { return b.standLine(prefix, kind, args); };
}

Verb labelFailed(const QString &why)
{
    // The prefix acts as the line's cause. A later standLine with the same prefix replaces the
    // line, and mendLine with that prefix removes it, as the standingLines rows expect.
    return stand(QStringLiteral("Label NOT printed: "), Kind::LabelNotPrinted, {why});
}

Verb notWritten(const QString &what, const QString &path)
{
    // The prefix is built from what, so a production log and a configuration list stand as two
    // separate causes.
    return stand(what + QStringLiteral(" NOT written: "), Kind::SaveFailed, {what, path});
}

Verb mend(const QString &prefix)
{
    return [=](Box &b) { return b.mendLine(prefix); };
}

Verb tell(Kind kind, const QStringList &args = QStringList())
{
    return [=](Box &b) { return b.tell(kind, args); };
}

Verb verdict(Verdict v)
{
    return [=](Box &b) { return b.lotVerdict(v); };
}

// a notice on `driver`, as the controller marks it after showing it
Verb about(NoticeRule::Kind kind, const QString &driver)
{
    // The box is marked as the controller does after showing a notice, and the verb reports no
    // changes. A row that ends with about therefore expects told to be empty.
    return [=](Box &b) {
        b.mark(kind, driver);
        return Box::Changes();
    };
}

Verb happens(NoticeRule::Event e, const QString &driver = QString())
{
    return [=](Box &b) { return b.event(e, driver); };
}

Verb attention(Kind kind, const QString &note)
{
    return [=](Box &b) { return b.attention(kind, note); };
}

Verb exported(const QString &note)
{
    return [=](Box &b) { return b.confirmExport(note); };
}

Verb pause()
{
    return [](Box &b) { return b.askPause(); };
}

Verb answered()
{
    return [](Box &b) { return b.pauseAnswered(); };
}

// Turns the Changes into their names joined by spaces, in the order reported, so told checks both
// which parts changed and in what order.
QString said(const Box::Changes &changes)
{
    QStringList out;
    for (Box::Change c : changes) {
        switch (c) {
        case Box::Change::Text:
            out << QStringLiteral("text");
            break;
        case Box::Change::Notice:
            out << QStringLiteral("notice");
            break;
        case Box::Change::Color:
            out << QStringLiteral("color");
            break;
        case Box::Change::Level:
            out << QStringLiteral("level");
            break;
        }
    }
    return out.join(QLatin1Char(' '));
}

const QString kA = QStringLiteral("VQD50W-1200-42/VQWB82405000410");
const QString kB = QStringLiteral("VQD30W-0700-42/VQWB82405A00600");
// kLabel is the bare prefix passed to mend. kPaper is the full line that labelFailed("out of
// paper") puts in the box.
const QString kLabel = QStringLiteral("Label NOT printed: ");
const QString kPaper = QStringLiteral("Label NOT printed: out of paper");
const QString kLog = QStringLiteral("Production log NOT written: /data/L-7.csv");
const QString kList = QStringLiteral("Configuration list NOT written: /cfg/list.json");
const QString kNext = QStringLiteral("Please connect the next driver in lot to be Programmed...");
const QString kRemove =
    QStringLiteral("Please remove driver and wait for prompt to connect the next driver.");
// The verdict texts are built from kRemove, so every expected text ends with the same removal
// prompt.
const QString kPass = QStringLiteral("Programming Complete. \n") + kRemove;
const QString kDuplicate =
    QStringLiteral("Warning, driver was programmed but a duplicate barcode was found. \n") +
    kRemove;
const QString kCheckFailed =
    QStringLiteral("Programming Error, read check failed!! \nThe driver did not take: current");
const QString kLookup = QStringLiteral("Duplicate check NOT made for barcode VQ1: database locked");
const QString kQuestion =
    QStringLiteral("Do you really want to Abort Lot programming??\nTo Abort, press Abort Lot "
                   "Programming.\nTo Continue, press Start Lot Programming.");
const QString kExport = QStringLiteral("Exported 1 configuration to /out/one.json");
} // namespace

Q_DECLARE_METATYPE(Verbs)

class TestNotificationBox : public QObject
{
    Q_OBJECT

private slots:
    void standingLines_data();
    void standingLines() { run(); }
    void events_data();
    void events() { run(); }
    void pauseQuestion_data();
    void pauseQuestion() { run(); }
    void successNeverCoversAFailure_data();
    void successNeverCoversAFailure() { run(); }

private:
    static void columns();
    static void run();
};

// All four tables share these seven columns, so run() can check every row the same way.
void TestNotificationBox::columns()
{
    QTest::addColumn<Verbs>("verbs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::addColumn<short>("level");
    QTest::addColumn<QString>("notice"); // what the box asks, by name
    QTest::addColumn<bool>("stands");
    QTest::addColumn<QString>("told"); // what the last verb told, in order
}

void TestNotificationBox::run()
{
    QFETCH(Verbs, verbs);
    QFETCH(QString, text);
    QFETCH(QString, color);
    QFETCH(short, level);
    QFETCH(QString, notice);
    QFETCH(bool, stands);
    QFETCH(QString, told);

    // Each row starts from a fresh box. Only the last verb's changes are kept, so told describes
    // just the final step.
    Box box;
    Box::Changes last;
    for (const Verb &v : verbs)
        last = v(box);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.color(), color);
    QCOMPARE(box.level(), level);
    // The notice is compared by name. An empty name means the box asks nothing.
    QCOMPARE(OperatorNotice::name(box.notice()), notice);
    QCOMPARE(box.stands(), stands);
    QCOMPARE(said(last), told);
}

void TestNotificationBox::standingLines_data()
{
    columns();
    // Both label lines share one prefix, so the second replaces the first. The text is the prompt
    // plus one label line, shown in red.
    QTest::newRow("a newer reason replaces the line of the same cause")
        << Verbs{tell(Kind::ConnectNext), labelFailed("out of paper"), labelFailed("cover open")}
        << kNext + "\nLabel NOT printed: cover open"
        << "red" << Box::ErrorLine << "connect-next" << true << "text color level";
    QTest::newRow("two causes both stand")
        << Verbs{labelFailed("out of paper"), notWritten("Production log", "/data/L-7.csv")}
        << kPaper + "\n" + kLog << "red" << Box::ErrorLine << "" << true << "text color level";
    // Mending the label leaves the log line. It also drops the pass verdict shown before the
    // failures. The colour stays red, so told has no color.
    QTest::newRow("mending one keeps the other and drops the verdict before the failure")
        << Verbs{verdict(Verdict::Pass), labelFailed("out of paper"),
                 notWritten("Production log", "/data/L-7.csv"), mend(kLabel)}
        << kLog << "red" << Box::ErrorLine << "" << true << "text level";
    QTest::newRow("mending the last line empties the box")
        << Verbs{tell(Kind::ConnectNext), labelFailed("out of paper"), mend(kLabel)} << ""
        << "transparent" << Box::SuccessLine << "" << false << "text color level";
    // The label cause is not in the box, so mend reports no changes and the pass verdict stays as
    // it was.
    QTest::newRow("mending a cause not in the box tells nothing")
        << Verbs{verdict(Verdict::Pass), mend(kLabel)} << kPass << "green" << Box::SuccessLine
        << "remove-driver" << false << "";
    QTest::newRow("the next driver's verdict at this fixture replaces the line")
        << Verbs{labelFailed("out of paper"), verdict(Verdict::Pass)} << kPass << "green"
        << Box::SuccessLine << "remove-driver" << false << "text notice color level";
    // Unlike a pass, a duplicate verdict is yellow, is an error line and stands.
    QTest::newRow("a warning verdict stands by itself")
        << Verbs{verdict(Verdict::Duplicate)} << kDuplicate << "yellow" << Box::ErrorLine
        << "remove-driver" << true << "text notice color level";
}

void TestNotificationBox::events_data()
{
    using E = NoticeRule::Event;
    columns();
    // Shows a read-check failure and marks it as a verdict about kA, so later events can judge it
    // outdated.
    const auto checkFailedOnA = [] {
        return Verbs{tell(Kind::ReadCheckFailed, {"current"}),
                     about(NoticeRule::Kind::DriverVerdict, kA)};
    };
    QTest::newRow("another driver read: the verdict goes, the standing line stays")
        << (checkFailedOnA() << labelFailed("out of paper") << happens(E::DriverRead, kB)) << kPaper
        << "red" << Box::ErrorLine << "" << true << "text color level";
    // kA is read again, so the verdict and the label line both stay and the event reports no
    // changes.
    QTest::newRow("the same driver read again keeps its verdict")
        << (checkFailedOnA() << labelFailed("out of paper") << happens(E::DriverRead, kA))
        << kCheckFailed + "\n" + kPaper << "red" << Box::ErrorLine << "read-check-failed" << true
        << "";
    QTest::newRow("a program starts: the verdict goes and nothing is left")
        << (checkFailedOnA() << happens(E::ProgramStarts)) << ""
        << "transparent" << Box::SuccessLine << "" << false << "text color level";
    QTest::newRow("an upgrade starts: the refusal goes, the unsaved list stays")
        << Verbs{tell(Kind::UpgradeRefused, {"/fw/a.hex", "no image"}),
                 about(NoticeRule::Kind::UpgradeVerdict, kA),
                 notWritten("Configuration list", "/cfg/list.json"), happens(E::UpgradeStarts)}
        << kList << "red" << Box::ErrorLine << "" << true << "text color level";
    // The prompt was never marked as being about a driver, so reading kB leaves it. It is orange
    // and does not stand.
    QTest::newRow("a prompt belongs to no driver: a driver read leaves it")
        << Verbs{tell(Kind::ConnectNext), happens(E::DriverRead, kB)} << kNext << "orange"
        << Box::ErrorLine << "connect-next" << false << "";
    QTest::newRow("once mended, the verdict before the failure goes with it")
        << (checkFailedOnA() << labelFailed("out of paper") << mend(kLabel)) << ""
        << "transparent" << Box::SuccessLine << "" << false << "text color level";
}

void TestNotificationBox::pauseQuestion_data()
{
    columns();
    // Asking to pause reports the colour before the text, unlike the text-first order of the other
    // verbs.
    QTest::newRow("the question replaces the box, colour first")
        << Verbs{verdict(Verdict::Pass), pause()} << kQuestion << "orange" << Box::ErrorLine
        << "pause-question" << false << "color text notice level";
    QTest::newRow("answered: the warning verdict comes back and stands")
        << Verbs{verdict(Verdict::Duplicate), pause(), answered()} << kDuplicate << "yellow"
        << Box::ErrorLine << "remove-driver" << true << "text notice color level";
    QTest::newRow("answered: the standing line comes back and stands")
        << Verbs{tell(Kind::ConnectNext), labelFailed("out of paper"), pause(), answered()}
        << kNext + "\n" + kPaper << "red" << Box::ErrorLine << "connect-next" << true
        << "text notice color level";
    QTest::newRow("after the answer the line is mended as before the pause")
        << Verbs{verdict(Verdict::Pass), labelFailed("out of paper"), pause(), answered(),
                 mend(kLabel)}
        << ""
        << "transparent" << Box::SuccessLine << "" << false << "text color level";
    // The second question must not become what the answer restores. The box as it was before the
    // first question comes back.
    QTest::newRow("asked twice: the box before the first question comes back")
        << Verbs{verdict(Verdict::Pass), pause(), pause(), answered()} << kPass << "green"
        << Box::SuccessLine << "remove-driver" << false << "text notice color level";
    // A box that was empty before the question comes back with an empty colour, not the
    // transparent of a box emptied by mending.
    QTest::newRow("an empty box comes back without a notice")
        << Verbs{pause(), answered()} << ""
        << "" << Box::SuccessLine << "" << false << "text color level";
    // A held-record notice replaced the question before it was answered, so the answer reports no
    // changes and the held notice keeps standing.
    QTest::newRow("answered once the question was replaced: nothing comes back")
        << Verbs{verdict(Verdict::Pass), pause(), tell(Kind::LotHeldRecord, {"VQ1", "disk full"}),
                 answered()}
        << "Lot paused!! The record of driver VQ1 cannot be kept, neither in the store nor in the "
           "spool (disk full).\nFree space in the data folder, then press Start Lot Programming."
        << "red" << Box::ErrorLine << "lot-held-record" << true << "";
}

void TestNotificationBox::successNeverCoversAFailure_data()
{
    columns();
    // The export line goes below the standing failure. The box was already red, so told has no
    // color.
    QTest::newRow("an export goes below a standing failure, the box stays red")
        << Verbs{notWritten("Configuration list", "/cfg/list.json"), exported(kExport)}
        << kList + "\n" + kExport << "red" << Box::ErrorLine << "" << true << "text level";
    QTest::newRow("an export goes below a failed read check, which still stands")
        << Verbs{tell(Kind::ReadCheckFailed, {"current"}), exported(kExport)}
        << kCheckFailed + "\n" + kExport << "red" << Box::ErrorLine << "read-check-failed" << true
        << "text level";
    // With nothing red in the box, the export replaces the orange prompt and turns the box green.
    QTest::newRow("an export with nothing red is told in green")
        << Verbs{tell(Kind::ConnectNext), exported(kExport)} << kExport << "green"
        << Box::SuccessLine << "" << false << "text color level";
    // An orange attention line goes below the red label line and leaves the colour red.
    QTest::newRow("an orange line leaves a red box red")
        << Verbs{labelFailed("out of paper"),
                 attention(Kind::ProgrammedBefore, "VQ1 was programmed before")}
        << kPaper + "\nVQ1 was programmed before"
        << "red" << Box::ErrorLine << "" << true << "text level";
    // A red attention line after a pass keeps the verdict above it, turns the box red and makes it
    // stand.
    QTest::newRow("a red line turns a passing verdict red")
        << Verbs{verdict(Verdict::Pass), attention(Kind::LookupNotMade, kLookup)}
        << kPass + "\n" + kLookup << "red" << Box::ErrorLine << "remove-driver" << true
        << "text color level";
    // The repeated line is not added a second time, yet the repeat still reports text and level.
    QTest::newRow("the same line twice is shown once")
        << Verbs{verdict(Verdict::Pass), attention(Kind::LookupNotMade, kLookup),
                 attention(Kind::LookupNotMade, kLookup)}
        << kPass + "\n" + kLookup << "red" << Box::ErrorLine << "remove-driver" << true
        << "text level";
}

NUV_TEST_MAIN(TestNotificationBox)
#include "tst_notificationbox.moc"
