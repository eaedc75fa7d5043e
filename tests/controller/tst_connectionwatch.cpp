// The connection watch as a table: inputs in, what the controller is told to
// do out. No port, no timer, no event loop: the status the controller would
// set for each action is set here the way it sets it outside a lot.
#include "connectionwatch.h"
#include "testenvironment.h"

#include <QtTest>

namespace
{
using Next = ConnectionWatch::Next;

// Renders an action as its name, plus ":port" when a port is set, '?' when doubted and '*' when
// judged, e.g. "Scan:B" or "ReadAgain*". The names are indexed by the value of next, so their
// order must follow Next.
QString nameOf(const ConnectionWatch::Action &a)
{
    static const char *const names[] = {"Nothing",   "Wait",      "Search",      "Probe",
                                        "Lost",      "Scan",      "NoPort",      "PortTaken",
                                        "Found",     "Connect",   "AskIdentity", "StillThere",
                                        "ReadAgain", "NewDriver", "ProbeAgain",  "Unwatched"};
    QString out = QString::fromLatin1(names[int(a.next)]);
    if (!a.port.isEmpty())
        out += QLatin1Char(':') + a.port;
    if (a.doubted)
        out += QLatin1Char('?'); // the firmware answered otherwise than at the read
    if (a.judged)
        out += QLatin1Char('*'); // the driver judged here
    return out;
}

// The watch and what its controller does with the status, fed one input at a time.
class Station
{
public:
    // The ports the machine lists when the watch asks; `found` of them open.
    void setMachine(const QStringList &ports, int found, const QString &taken)
    {
        m_ports = ports;
        m_found = found;
        m_taken = taken;
    }

    // Parses "verb:arg:arg2", feeds one input to the watch and returns the names of the actions it
    // produced: none, one or two.
    QStringList feed(const QString &input)
    {
        const QString verb = input.section(QLatin1Char(':'), 0, 0);
        const QString arg = input.section(QLatin1Char(':'), 1, 1);
        const QString arg2 = input.section(QLatin1Char(':'), 2, 2);
        QStringList out;
        if (verb == QLatin1String("tick") || verb == QLatin1String("tickKnown")) {
            // tickKnown tells the watch that a known port exists; a plain tick does not.
            ConnectionWatch::Action a = w.tick(verb == QLatin1String("tickKnown"));
            if (a.next == Next::Search) {
                out << nameOf(a);
                // A Search is answered at once with the machine's ports, so one tick can yield two
                // names, e.g. "Search Scan:B".
                a = w.searched(m_found, m_ports, m_taken);
            }
            out << carry(a);
        } else if (verb == QLatin1String("fw")) {
            ConnectionWatch::Answer an;
            an.kind = ConnectionWatch::Answer::Firmware;
            // The firmware text may be damaged, as "F1~", or short, as "F", which is how the rows
            // make an answer differ from the read.
            an.firmware = arg.toLatin1();
            out << carry(w.answered(an));
        } else if (verb == QLatin1String("bc")) {
            ConnectionWatch::Answer an;
            an.kind = ConnectionWatch::Answer::Barcode;
            an.barcode = arg;
            out << carry(w.answered(an));
        } else if (verb == QLatin1String("other")) {
            out << carry(w.answered(ConnectionWatch::Answer()));
        } else if (verb == QLatin1String("ack")) {
            // ack is the same answer of no kind, with the second argument set to true.
            out << carry(w.answered(ConnectionWatch::Answer(), true));
        } else if (verb == QLatin1String("fail")) {
            // failure is set so that carry can treat an Unwatched failure as no driver answering.
            out << carry(w.failed(), true);
        } else if (verb == QLatin1String("read")) {
            // the read ends whole: firmware answer and barcode
            w.driverRead(arg.toLatin1(), arg2);
            w.readEnds();
        } else if (verb == QLatin1String("judged")) {
            // Marks the barcode as the judged driver; newLot forgets it again.
            w.judged().judged(arg);
        } else if (verb == QLatin1String("newLot")) {
            w.judged().forget();
        } else if (verb == QLatin1String("program")) {
            w.programmingBegins();
        } else if (verb == QLatin1String("verify")) {
            w.verificationBegins();
        } else if (verb == QLatin1String("adapter")) {
            static const char *const seen[] = {"Unchanged", "Gone", "Back"};
            // "1" reports the adapter present, anything else absent; the result is shown as
            // Unchanged, Gone or Back.
            out << QString::fromLatin1(seen[int(w.adapterSeen(arg == QLatin1String("1")))]);
        } else if (verb == QLatin1String("status")) {
            status(short(arg.toInt()));
        } else if (verb == QLatin1String("lotFall")) {
            // in a lot the prompt for the next driver leaves the watch where it was
            status(1, false);
        } else if (verb == QLatin1String("is")) {
            // who the fixture's judged driver is to the barcode read now
            out << (w.judged().identify(arg, true) == JudgedDriver::Identity::Same
                        ? QStringLiteral("Same")
                        : QStringLiteral("New"));
        } else {
            // An unknown verb shows in the output, so a mistyped row fails its comparison.
            out << QStringLiteral("bad input ") + input;
        }
        return out;
    }

    ConnectionWatch w;

private:
    // setConstatus outside a lot: below 2 the watch settles, 2 begins a read
    void status(short t, bool settles = true)
    {
        // Below 2 the watch settles unless told otherwise; at 2 or above a read begins unless one
        // has already started.
        w.setStatus(t);
        if (t < 2 && settles)
            w.settle();
        if (t >= 2 && !w.readStarted())
            w.readBegins();
    }

    // `failure`: the action answers a command that went unanswered
    QString carry(const ConnectionWatch::Action &a, bool failure = false)
    {
        // Applies the status the controller would set for each action. NoPort sets 0, and Lost,
        // PortTaken and Found set 1. Connect, StillThere and AskIdentity set 2. NewDriver drops to
        // 1, then 2, so the new driver is read afresh.
        switch (a.next) {
        case Next::Lost:
        case Next::NoPort:
        case Next::PortTaken:
        case Next::Found:
            status(a.next == Next::NoPort ? 0 : 1);
            break;
        case Next::Scan:
            status(1, false); // the watch scans on
            break;
        case Next::Connect:
        case Next::StillThere:
        case Next::AskIdentity:
            status(2);
            break;
        case Next::ReadAgain:
            w.readBegins();
            break;
        case Next::NewDriver:
            status(1);
            status(2);
            break;
        case Next::Unwatched:
            // a failure with no write to resend: no driver answers
            if (w.phase() != ConnectionWatch::Programming && failure)
                status(1);
            break;
        default:
            break;
        }
        return nameOf(a);
    }

    QStringList m_ports;
    // How many listed ports open; more than are listed, as in "A/2/", makes the search yield
    // Nothing.
    int m_found = 0;
    QString m_taken;
};
} // namespace

class TestConnectionWatch : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void unansweredProbesUntilLost_data();
    void unansweredProbesUntilLost();
};

// A driver on the known port, read whole: firmware "F1", barcode "B1".
static const char kSettled[] = "tickKnown;fw:F1;read:F1:B1";
// fw after tickKnown yields Connect; the read yields no action, only a settled watch.
static const char kSettledOut[] = "Probe Connect";

void TestConnectionWatch::sequences_data()
{
    // Written as "ports/found/taken", e.g. "A,B/2/" lists A and B, two open, none taken.
    QTest::addColumn<QString>("machine"); // ports listed / how many open / taken
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("actions");
    const QString settled = QString::fromLatin1(kSettled);
    const QString settledOut = QString::fromLatin1(kSettledOut);

    // scanning
    QTest::newRow("no port at all: searched again every tick") << "/0/"
                                                               << "tick;tick"
                                                               << "Search NoPort Search NoPort";
    QTest::newRow("the only port is another program's: named, no probe")
        << "/0/ttyUSB0"
        << "tick"
        << "Search PortTaken:ttyUSB0";
    // The last listed port, B, is scanned first; the first answer, during A's scan, makes A the
    // known port.
    QTest::newRow("two ports: the last listed first, an answer makes it the known port")
        << "A,B/2/"
        << "tick;tick;fw:F1"
        << "Search Scan:B Scan:A Found:A";
    QTest::newRow("a scan's unanswered probe: the same port again")
        << "A,B/2/"
        << "tick;fail;tick"
        << "Search Scan:B ProbeAgain:B Scan:A";
    QTest::newRow("the whole list probed: searched again") << "A/1/"
                                                           << "tick;tick"
                                                           << "Search Scan:A Search Scan:A";
    QTest::newRow("the list shrank under the search: the next tick searches again")
        << "A/2/"
        << "tick;tick"
        << "Search Nothing Search Nothing";
    QTest::newRow("a barcode answer in a scan finds the port too") << "A,B/2/"
                                                                   << "tick;bc:B1"
                                                                   << "Search Scan:B Found:B";

    // a driver on the known port
    QTest::newRow("the first answer connects; the read is left alone")
        << "/0/"
        << "tickKnown;fw:F1;tickKnown;other;fail"
        << "Probe Connect Wait Unwatched Unwatched";
    QTest::newRow("the settled driver: firmware, then its barcode asked")
        << "/0/" << settled + ";tickKnown;fw:F1;bc:B1;tickKnown;fw:F1"
        << settledOut + " Probe AskIdentity StillThere Probe AskIdentity";
    QTest::newRow("one probe lost is no driver lost")
        << "/0/" << settled + ";tickKnown;fail;tickKnown;fw:F1"
        << settledOut + " Probe Nothing Probe AskIdentity";
    QTest::newRow("a barcode nobody asked for decides nothing")
        << "/0/" << settled + ";bc:B2" << settledOut + " StillThere";
    QTest::newRow("an answer of another kind keeps it connected")
        << "/0/" << settled + ";other" << settledOut + " StillThere";
    QTest::newRow("no driver on the known port: each failure says so")
        << "/0/"
        << "tickKnown;fail;tickKnown;fail"
        << "Probe Unwatched Probe Unwatched";

    // one bad answer, then the identity asked
    QTest::newRow("wrong CRC: the firmware differs, the same barcode is read again")
        << "/0/" << settled + ";fw:F1~;bc:B1" << settledOut + " AskIdentity? ReadAgain";
    QTest::newRow("in pieces: a short firmware answer, the same barcode")
        << "/0/" << settled + ";fw:F;bc:B1" << settledOut + " AskIdentity? ReadAgain";
    QTest::newRow("refused identity: still doubted, asked again at the next answer")
        << "/0/" << settled + ";fw:F1~;fail;fw:F1;bc:B1"
        << settledOut + " AskIdentity? Nothing AskIdentity ReadAgain";
    QTest::newRow("late barcode after its time-out is no identity; asked again")
        << "/0/" << settled + ";fw:F1~;fail;bc:B1;fw:F1;bc:B1"
        << settledOut + " AskIdentity? Nothing StillThere AskIdentity ReadAgain";
    QTest::newRow("doubted once: the next damaged answer is not told again")
        << "/0/" << settled + ";fw:F1~;fw:F1~;bc:B1"
        << settledOut + " AskIdentity? AskIdentity ReadAgain";
    QTest::newRow("read again: the doubt is gone with the new read")
        << "/0/" << settled + ";fw:F1~;bc:B1;read:F1:B1;fw:F1~"
        << settledOut + " AskIdentity? ReadAgain AskIdentity?";
    QTest::newRow("a damaged answer, then another barcode: a new driver")
        << "/0/" << settled + ";fw:F1~;bc:B2" << settledOut + " AskIdentity? NewDriver";
    QTest::newRow("a swap faster than the watch: same firmware, another barcode")
        << "/0/" << settled + ";fw:F1;bc:B2" << settledOut + " AskIdentity NewDriver";
    QTest::newRow("another firmware: a new driver only once its barcode differs")
        << "/0/" << settled + ";fw:F2;bc:B2;fw:F2"
        << settledOut + " AskIdentity? NewDriver Unwatched";

    // the driver judged here
    QTest::newRow("judged, a damaged answer: the same driver read again, not a new one")
        << "/0/" << settled + ";judged:B1;fw:F1~;bc:B1" << settledOut + " AskIdentity? ReadAgain*";
    QTest::newRow("judged, answering cleanly: still there")
        << "/0/" << settled + ";judged:B1;fw:F1;bc:B1" << settledOut + " AskIdentity StillThere*";
    QTest::newRow("judged, another barcode answers: a new driver")
        << "/0/" << settled + ";judged:B1;fw:F1;bc:B2;is:B2"
        << settledOut + " AskIdentity NewDriver New";
    // With the default exhaustion of 2, three unanswered ticks probe and the fourth reports Lost;
    // the driver answering afterwards is read again.
    QTest::newRow("judged, lost and back: only its barcode read again tells")
        << "/0/"
        << settled + ";judged:B1;tickKnown;tickKnown;tickKnown;tickKnown;fw:F1;read:F1:B1;is:B1"
        << settledOut + " Probe Probe Probe Lost Connect Same";
    QTest::newRow("a new lot: no driver of it is judged yet")
        << "/0/" << settled + ";judged:B1;newLot;fw:F1~;bc:B1;is:B1"
        << settledOut + " AskIdentity? ReadAgain New";

    QTest::newRow("the judged driver back instead of the one read since: read as new")
        << "/0/"
        << "judged:B0;" + settled + ";fw:F1;bc:B0;is:B0"
        << settledOut + " AskIdentity NewDriver Same";
    // lotFall sets status 1 without settling, so the next answer reconnects rather than being
    // judged against the earlier read.
    QTest::newRow("in a lot, lost mid-read: the next tick probes, an answer reads afresh")
        << "/0/"
        << "tickKnown;fw:F1;lotFall;tickKnown;fw:F1;tickKnown"
        << "Probe Connect Probe Connect Wait";

    // a driver without a barcode
    QTest::newRow("no barcode: the same empty barcode stays, read again when doubted")
        << "/0/"
        << "tickKnown;fw:F1;read:F1:;fw:F1;bc:;fw:F1~;bc:"
        << "Probe Connect AskIdentity StillThere AskIdentity? ReadAgain";
    QTest::newRow("no barcode, judged: never held for the judged one")
        << "/0/"
        << "tickKnown;fw:F1;read:F1:;judged:;fw:F1~;bc:;is:"
        << "Probe Connect AskIdentity? ReadAgain New";
    QTest::newRow("no barcode read, one answers now: a new driver")
        << "/0/"
        << "tickKnown;fw:F1;read:F1:;fw:F1;bc:B1"
        << "Probe Connect AskIdentity NewDriver";

    // the adapter
    QTest::newRow("the adapter gone and back: told once each way")
        << "/0/"
        << "adapter:0;adapter:0;adapter:1;adapter:1"
        << "Gone Unchanged Back Unchanged";
    // status:0 stands for the controller dropping the port; after the adapter is back the watch
    // probes as if from scratch.
    QTest::newRow("adapter gone under a settled driver: probes again from scratch")
        << "/0/" << settled + ";adapter:0;status:0;adapter:1;tickKnown;fw:F1"
        << settledOut + " Gone Back Probe Connect";

    // a write run
    QTest::newRow("programming: ticks wait, answers and failures are the run's")
        << "/0/" << settled + ";program;tickKnown;ack;other;fail"
        << settledOut + " Wait Unwatched Unwatched Unwatched";
    QTest::newRow("an answer a write run waits for is the run's, whatever the phase")
        << "/0/" << settled + ";ack" << settledOut + " Unwatched";
    QTest::newRow("the verification read is left alone; its end settles the watch")
        << "/0/" << settled + ";program;verify;tickKnown;read:F1:B1;tickKnown;fw:F1"
        << settledOut + " Wait Probe AskIdentity";
    QTest::newRow("the verification read found another firmware: compared with it")
        << "/0/" << settled + ";program;verify;read:F3:B1;fw:F3;bc:B1"
        << settledOut + " AskIdentity StillThere";
}

void TestConnectionWatch::sequences()
{
    QFETCH(QString, machine);
    QFETCH(QString, inputs);
    QFETCH(QString, actions);
    Station st;
    const QStringList m = machine.split(QLatin1Char('/'));
    // SkipEmptyParts makes "/0/" list no port at all, rather than one empty name.
    st.setMachine(m.at(0).split(QLatin1Char(','), Qt::SkipEmptyParts), m.at(1).toInt(), m.at(2));
    QStringList out;
    // Inputs are split on ';' and the output names are joined with spaces for one comparison.
    for (const QString &input : inputs.split(QLatin1Char(';')))
        out << st.feed(input);
    QCOMPARE(out.join(QLatin1Char(' ')), actions);
}

void TestConnectionWatch::unansweredProbesUntilLost_data()
{
    QTest::addColumn<int>("exhaustion");
    // Lost comes at tick exhaustion + 2, e.g. the default 2 gives the fourth.
    QTest::newRow("the default: lost at the fourth tick") << 2;
    QTest::newRow("none tolerated: lost at the second") << 0;
    QTest::newRow("five tolerated") << 5;
}

// exhaustion + 1 unanswered probes, then lost at every tick until an answer
void TestConnectionWatch::unansweredProbesUntilLost()
{
    QFETCH(int, exhaustion);
    Station st;
    st.w.setExhaustion(exhaustion);
    QStringList out;
    for (const QString &input : QString::fromLatin1(kSettled).split(QLatin1Char(';')))
        out << st.feed(input);
    QCOMPARE(out.join(QLatin1Char(' ')), QString::fromLatin1(kSettledOut));
    out.clear();
    // exhaustion + 3 ticks give exhaustion + 1 probes and then two Lost, e.g. 2 gives "Probe Probe
    // Probe Lost Lost".
    for (int i = 0; i < exhaustion + 3; ++i)
        out << st.feed(QStringLiteral("tickKnown"));
    QStringList expected;
    for (int i = 0; i < exhaustion + 1; ++i)
        expected << QStringLiteral("Probe");
    expected << QStringLiteral("Lost") << QStringLiteral("Lost");
    QCOMPARE(out, expected);
    // Lost made carry set status 1 and settle, so no read has started and the watch is idle.
    QCOMPARE(st.w.status(), short(1));
    QVERIFY(!st.w.readStarted());
    QCOMPARE(st.w.phase(), ConnectionWatch::Idle);
    // an answer ends it: the driver there is read afresh
    QCOMPARE(st.feed(QStringLiteral("fw:F1")), QStringList{QStringLiteral("Connect")});
    QCOMPARE(st.w.pingCount(), 0);
    QCOMPARE(st.w.phase(), ConnectionWatch::Reading);
}

NUV_TEST_MAIN(TestConnectionWatch)
#include "tst_connectionwatch.moc"
