/*
 * Runs whole lots on a simulated station and checks what the operator sees and what is stored.
 * Each test builds a SimStation from a driver profile and queues the lot's drivers. Most then go
 * through startLot, which waits for the first read and configures the lot, and step from driver to
 * driver with removal prompts and nextLotDriver. The tests check verdicts, prompts, colours,
 * notices, counted quantities, CSV log rows, labels, sounds and the commands the simulated driver
 * received. Verdicts and ShownLines collect controller verdicts and logged messages for as long as
 * they live.
 */
#include "deviceplayer.h"
#include "drivercommand.h"
#include "driverparameters.h"
#include "logcategories.h"
#include "nuvgui.h"
#include "recordedsounds.h"
#include "simlabelprinter.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulprinter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Milliseconds allowed for each awaited step, such as a prompt, the next driver or the end of a
// lot.
constexpr int StepTimeout = 15000;

// Every lot starts from the station's standard configuration; satelliteFile compares a written
// file back against it.
QJsonObject lotConfig()
{
    return SimStation::standardConfig();
}

// The verdicts a controller gives by kind, as their names, in order.
class Verdicts : public QStringList
{
public:
    // Only verdicts given after construction are recorded. The destructor disconnects because the
    // lambda captures this; a later verdict would otherwise append to a destroyed list.
    explicit Verdicts(NUVGUI *gui)
        : m_c(QObject::connect(
              gui->fixtureController(), &FixtureController::lotDriverVerdict,
              [this](const DriverVerdict &v) { append(DriverVerdict::name(v.kind())); }))
    {
    }
    ~Verdicts() { QObject::disconnect(m_c); }

private:
    QMetaObject::Connection m_c;
};

// The lines a terminal would show while it lives, with their category.
class ShownLines
{
public:
    // s_current is a single static pointer, so only one ShownLines can collect at a time. The
    // handler it replaces is kept so it can be restored on destruction.
    ShownLines()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ShownLines::handle);
    }
    ~ShownLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    struct Line {
        QtMsgType type;
        QString category;
        QString text;
    };
    QVector<Line> lines;

private:
    // Each message is recorded and then passed on to the previous handler, so the terminal still
    // shows it. With no live instance, nothing is recorded or forwarded.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current)
            s_current->lines.append({type, QString::fromLatin1(context.category), text});
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    // A message handler is a plain function pointer and cannot capture, so the live collector is
    // reached through this static.
    static ShownLines *s_current;
    QtMessageHandler m_previous = nullptr;
};
ShownLines *ShownLines::s_current = nullptr;
} // namespace

class TestLot : public QObject
{
    Q_OBJECT

private slots:
    void cleanLotOfThree();
    void repeatedBarcodeIsNotCounted();
    void testBarcodeEndsTheLotInError();
    void valueKeptByTheDriverFailsTheReadCheck();
    void pauseResumeAndAbort();
    void wrongModelMidLotWritesNothing();
    void unwritableLogIsShownInRed();
    void lotWhoseLogCannotBeCreatedDoesNotStart_data();
    void lotWhoseLogCannotBeCreatedDoesNotStart();
    void silentlyCorrectedValueFailsOnceAndIsNotRewritten();
    void failedVerificationLeavesTheNextDriverUntouchedByIt();
    void zeroQuantityOnlyClears();
    void satelliteFile();
    void defaultLogOfALotIsReadable();

private:
    // Returns false if the first read (READDONE) does not arrive in time. Otherwise it configures
    // lot "L-42" with the given quantity and reports whether the lot is running.
    bool startLot(SimStation &st, const QVector<DriverProfile> &lot, short qty,
                  const QJsonObject &config = lotConfig());
    // Waits for the removal prompt of the current driver, then swaps it for the next.
};

bool TestLot::startLot(SimStation &st, const QVector<DriverProfile> &lot, short qty,
                       const QJsonObject &config)
{
    // The lot's drivers must be queued before the controller is created, because the first one is
    // read as soon as it is.
    st.sim()->setLot(lot);
    NUVGUI *gui = st.createController();
    if (!QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                         StepTimeout))
        return false;
    gui->setAllowedToEditEngParams(true);
    gui->configLot(config, QStringLiteral("L-42"), qty, 0);
    return gui->lotRunning();
}

// Three good drivers for a quantity of three, with the printer attached. Each is counted and
// labelled, and the log holds one Pass row each.
void TestLot::cleanLotOfThree()
{
    RecordedSounds sounds;
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418"),
                      SimStation::driverWithBarcode("VQWB82405A00419")},
                     3));
    NUVGUI *gui = st.gui();
    QSignalSpy done(gui, &NUVGUI::lotConfigurationDone);
    // The spies are connected after startLot and still see all three labels, so the first driver's
    // label comes after configLot returns.
    QSignalSpy labels(gui->lotRun(), &LotRun::labelDue);
    // the printer, wired as the main window wires it
    SimLabelPrinter labelSim;
    QVERIFY(labelSim.start());
    TULPrinter printer;
    printer.setPrinterPort(labelSim.devicePath());
    QVERIFY(printer.connected());
    // The printer takes unsigned values, so volts and current are converted from short here.
    connect(
        gui->lotRun(), &LotRun::labelDue, &printer,
        [&](const QString &lot, const QString &type, const QString &version, short volts,
            short current) { printer.print(lot, type, version, ushort(volts), ushort(current)); });
    Verdicts verdicts(gui);
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(gui->reportFile(), QStringLiteral("Programming Complete. \nPlease remove driver and "
                                               "wait for prompt to connect the next driver."));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::RemoveDriver);
    QCOMPARE(gui->notificationColor(), QStringLiteral("green"));
    QCOMPARE(gui->notification(), short(0));
    // Only two swaps are needed, because the first driver is already in the adapter when the lot
    // starts.
    QVERIFY(st.nextLotDriver(StepTimeout));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, StepTimeout);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(gui->lotQtyDone(), short(3));
    QCOMPARE(labels.count(), 3);
    // Argument 4 of labelDue is the current, 900 for this profile.
    QCOMPARE(labels.at(0).at(4).toInt(), 900);
    QTRY_COMPARE_WITH_TIMEOUT(labelSim.labels().size(), 3, StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(labelSim.labels().at(2).value("L:"), QStringLiteral("L-42"), 5000);
    for (const auto &label : labelSim.labels()) {
        QCOMPARE(label.value("T:"), QStringLiteral("MV5"));
        QCOMPARE(label.value("I:"), QStringLiteral("900"));
        QCOMPARE(label.value("V:"), QStringLiteral("42"));
        QCOMPARE(label.value("R:"), QStringLiteral("MV5_NTC_2.1.0"));
    }
    QCOMPARE(verdicts, QStringList({"pass", "pass", "pass"}));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::LotComplete);
    QCOMPARE(gui->notificationColor(), QStringLiteral("transparent"));
    QVERIFY(gui->reportFile().startsWith(
        QStringLiteral("Programming of lot - L-42 of quantity 3 is complete!!\n See log - L-42-")));
    QVERIFY(gui->reportFile().endsWith(QStringLiteral(".csv\nin data folder(") + gui->dataFolder() +
                                       QLatin1Char(')')));

    const QStringList lines = SimStation::logLines(gui);
    // Six lines: the start line, the CSV header, three driver rows and the completion line.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("Lot configuration for Lot - L-42 of 3 drivers started."));
    QVERIFY(lines.at(1).startsWith(QLatin1String("Date,Time,Barcode,Model,Firmware,")));
    for (int i = 2; i < 5; ++i) {
        QVERIFY2(lines.at(i).endsWith(QLatin1String(",Pass")), qPrintable(lines.at(i)));
        // Each driver row must keep exactly 40 comma-separated fields.
        QCOMPARE(lines.at(i).split(QLatin1Char(',')).size(), 40);
    }
    // Row 3 is the second driver, identified by its barcode and model.
    QVERIFY(lines.at(3).contains(QLatin1String(",VQWB82405A00418,VQD50W-1200-42,")));
    QCOMPARE(lines.at(5), QStringLiteral("Lot programming for Lot - L-42 of 3 drivers Completed."));

    const QString removeCue = QStringLiteral(":/UserDisconnect.wav");
    const QString programmedCue = QStringLiteral(":/QML/configured.wav");
    const QString nextCue = QStringLiteral(":/QML/chord.wav");
    // Two full cycles of remove, programmed and next cues. After the third driver, the
    // lot-finished and ringout cues play in place of a third cycle.
    QCOMPARE(
        sounds.played,
        (QStringList{removeCue, programmedCue, nextCue, removeCue, programmedCue, nextCue,
                     QStringLiteral(":/LotFinished.wav"), QStringLiteral(":/QML/ringout.wav")}));
}

// A barcode seen earlier in the same lot gets a duplicate verdict and is not counted. The same
// barcode in a later lot passes.
void TestLot::repeatedBarcodeIsNotCounted()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    // the first one comes back after another (right after, it would be itself, still there)
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418"),
                      SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00420")},
                     3));
    NUVGUI *gui = st.gui();
    Verdicts verdicts(gui);
    QVERIFY(st.nextLotDriver(StepTimeout));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(verdicts, QStringList({"pass", "pass", "duplicate"}));
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Warning, driver was programmed but a duplicate barcode was found. "
                            "\nPlease remove driver and wait for prompt to connect the next "
                            "driver."));
    QCOMPARE(gui->notificationColor(), QStringLiteral("yellow"));
    // The duplicate leaves the count at 2, so a fourth driver is needed to reach the quantity of
    // 3.
    QCOMPARE(gui->lotQtyDone(), short(2));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(gui->lotQtyDone(), short(3));
    QVERIFY(gui->reportFile().startsWith(QLatin1String("Programming of lot - L-42")));
    const QStringList lines = SimStation::logLines(gui);
    // Row 4 is the duplicate's row, carrying fail code 10.
    QVERIFY(lines.at(4).endsWith(QLatin1String(",Fail: (10), Duplicate Barcode")));

    // the same barcode in the next lot is not a duplicate
    st.sim()->unplug();
    // Waits for the connection status to show the unplug before a driver is plugged back in.
    QTRY_COMPARE_WITH_TIMEOUT(gui->constatus(), short(1), StepTimeout);
    st.sim()->replug(SimStation::driverWithBarcode("VQWB82405A00417"));
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    // A new lot with quantity 1 runs on the driver still in the adapter; its barcode is not held
    // against it.
    gui->configLot(lotConfig(), QStringLiteral("L-43"), 1, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(gui->lotQtyDone(), short(1));
    QVERIFY(SimStation::logLines(gui).at(2).endsWith(QLatin1String(",Pass")));
}

// A test barcode is read as no barcode: the driver is programmed but not counted, so the lot needs
// another driver. The lot then ends in red as failing.
void TestLot::testBarcodeEndsTheLotInError()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("EWXXXXXXXXXXXXATEST1"),
                      SimStation::driverWithBarcode("VQWB82405A00417")},
                     1));
    NUVGUI *gui = st.gui();
    Verdicts verdicts(gui);
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(verdicts, QStringList({"no-barcode"}));
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Warning, driver was programmed but no barcode was found.  \nPlease "
                            "remove driver and wait for prompt to connect the next driver."));
    QCOMPARE(gui->notificationColor(), QStringLiteral("yellow"));
    // 20 is the notification value the controller shows for this warning.
    QCOMPARE(gui->notification(), short(20));
    QCOMPARE(gui->lotQtyDone(), short(0));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QVERIFY(gui->reportFile().startsWith(
        QLatin1String("Programming error!! Lot completed with warnings or failures, see log - ")));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::LotCompleteFailing);
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QVERIFY(SimStation::logLines(gui).at(2).endsWith(QLatin1String(",Fail: (1), Invalid Barcode")));
}

// The simulated driver keeps its own oprCurr value whatever is written, so the read check finds a
// mismatch. The driver is not counted, and the mismatch text names the field.
void TestLot::valueKeptByTheDriverFailsTheReadCheck()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QString error;
    QVERIFY2(st.sim()->inject(SimFault::keep(QStringLiteral("oprCurr"), 1), &error),
             qPrintable(error));
    QVERIFY(startLot(st, {SimStation::driverWithBarcode("VQWB82405A00417")}, 1));
    NUVGUI *gui = st.gui();
    Verdicts verdicts(gui);
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(verdicts, QStringList({"mismatch"}));
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Programming Error, read check failed!! \nPlease remove driver and "
                            "wait for prompt to connect the next driver."));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QCOMPARE(gui->lotQtyDone(), short(0));
    QCOMPARE(gui->fixtureController()->mismatchText(), QStringLiteral("oprCurr"));
    // "oprCurr" is bit 35
    QVERIFY(SimStation::logLines(gui).at(2).endsWith(
        QStringLiteral(",Fail: (1") + QString(35, QLatin1Char('0')) + QLatin1Char(')')));
}

// Pausing asks whether to abort and stops the pinger; answering 0 resumes both. Pausing and then
// choosing 2 ends the lot unfinished and keeps the count already reached.
void TestLot::pauseResumeAndAbort()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVector<DriverProfile> lot;
    for (int i = 0; i < 4; ++i)
        lot << SimStation::driverWithBarcode(QStringLiteral("VQWB82405A0050%1").arg(i));
    QVERIFY(startLot(st, lot, 4));
    NUVGUI *gui = st.gui();
    QSignalSpy done(gui, &NUVGUI::lotConfigurationDone);
    QVERIFY(st.nextLotDriver(StepTimeout));
    // The first driver is done and the second is waiting for removal, hence a count of 2.
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(gui->lotQtyDone(), short(2));

    gui->setPaused(1);
    QVERIFY(gui->reportFile().startsWith(QLatin1String("Do you really want to Abort Lot")));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::PauseQuestion);
    QVERIFY(!gui->pingerRunning());
    gui->setPaused(0);
    QVERIFY(gui->pingerRunning());
    // the question answered, the box asks again what it asked before
    QCOMPARE(gui->notice(), OperatorNotice::Kind::RemoveDriver);
    gui->setPaused(1);
    gui->setPaused(2);
    // One lotConfigurationDone signal, carrying false because the lot was aborted rather than
    // completed.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY(!gui->lotRunning());
    QCOMPARE(gui->paused(), short(0));
    QCOMPARE(gui->lotQtyDone(), short(2));
    QCOMPARE(SimStation::logLines(gui).last(),
             QStringLiteral("Lot programming for Lot - L-42 of 4 drivers Aborted!!"));
    // The report shows the same abort line that closes the log.
    QCOMPARE(gui->reportFile(), SimStation::logLines(gui).last());
    QCOMPARE(gui->notice(), OperatorNotice::Kind::LotAborted);
}

// A driver of another model mid-lot is refused before anything is written to it, and the lot keeps
// running.
void TestLot::wrongModelMidLotWritesNothing()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverProfile other = SimStation::profile("mv5_ntc_crc.json");
    other.model = QStringLiteral("VQD30W-0700-42");
    // a consistent driver of its own model, so the read itself corrects nothing
    QVERIFY(other.setFieldValue("lowmaxCurr", 700) && other.setFieldValue("himaxCurr", 700) &&
            other.setFieldValue("oprCurr", 500));
    other.barcode = QStringLiteral("VQWB82405A00600");
    QVERIFY(startLot(st, {SimStation::driverWithBarcode("VQWB82405A00417"), other}, 2));
    NUVGUI *gui = st.gui();
    QSignalSpy invalid(gui, &NUVGUI::invalidStockConfigValues);
    QVERIFY(st.nextLotDriver(StepTimeout));
    // Commands sent to the previous driver are dropped, so the log holds only what the wrong
    // driver receives.
    st.sim()->clearLog();
    QTRY_VERIFY_WITH_TIMEOUT(invalid.count() == 1, StepTimeout);
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Incompatible driver or No driver found!\nRequested to configure "
                            "VQD50W-1200-42\nActual connected Driver is VQD30W-0700-42"));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::WrongModel);
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    // After two more probes, none of the listed write commands may appear in the log.
    QVERIFY(st.waitForProbes(2));
    for (quint8 cmd : st.sim()->commandLog())
        QVERIFY2(cmd != 18 && cmd != 15 && cmd != 32 && cmd != 40 && cmd != 49,
                 "nothing is written to the wrong driver");
    QVERIFY(gui->lotRunning());
    // Only the first driver was counted.
    QCOMPARE(gui->lotQtyDone(), short(1));
}

// A data folder that does not exist leaves no log file. The report is red, never claims
// completion, and names the log that could not be written.
void TestLot::unwritableLogIsShownInRed()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    st.sim()->setLot({SimStation::driverWithBarcode("VQWB82405A00417")});
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    const QString folder = gui->dataFolder();
    // The folder is changed after the first read, so only the lot's log is affected.
    gui->setDataFolder(QDir::currentPath() + QStringLiteral("/no-such-folder"));
    gui->configLot(lotConfig(), QStringLiteral("L-9"), 1, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QVERIFY(!QFile::exists(gui->logFilePath()));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QVERIFY2(!gui->reportFile().contains(QLatin1String("is complete!!")),
             qPrintable(gui->reportFile()));
    QVERIFY(gui->reportFile().contains(QLatin1String("could not be written")));
    QVERIFY(gui->reportFile().contains(gui->fixtureController()->logName()));
    // The folder choice persists beyond this station, so it is put back.
    gui->setDataFolder(folder); // the choice is stored: later stations find the real folder
}

// Two ways the log file cannot be created: a name far longer than common file systems allow, or a
// folder that does not exist.
void TestLot::lotWhoseLogCannotBeCreatedDoesNotStart_data()
{
    QTest::addColumn<QString>("lotName");
    QTest::addColumn<QString>("folder"); // under the working folder; empty: the data folder
    QTest::newRow("300-character lot name") << QString(300, QLatin1Char('L')) << QString();
    QTest::newRow("missing folder") << QStringLiteral("L-9") << QStringLiteral("no-such-folder");
}

void TestLot::lotWhoseLogCannotBeCreatedDoesNotStart()
{
    QFETCH(QString, lotName);
    QFETCH(QString, folder);
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    const QString dataFolder = gui->dataFolder();
    if (!folder.isEmpty())
        gui->setDataFolder(QDir::currentPath() + QLatin1Char('/') + folder);
    // The guard puts the stored folder back even when a check fails and returns early.
    const auto restore = qScopeGuard([&] { gui->setDataFolder(dataFolder); });
    QSignalSpy stopped(gui, &NUVGUI::invalidStockConfigValues);
    gui->setAllowedToEditEngParams(true);
    gui->configLot(lotConfig(), lotName, 1, 0);
    QVERIFY(!gui->lotRunning());
    // A lot that cannot open its log is refused with one invalidStockConfigValues signal and a
    // LotNotStarted notice.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QVERIFY2(gui->reportFile().contains(QLatin1String("not started")) &&
                 gui->reportFile().contains(QLatin1String("could not be written")),
             qPrintable(gui->reportFile()));
    QCOMPARE(gui->notice(), OperatorNotice::Kind::LotNotStarted);
    // the driver in the adapter is left as it was
    QVERIFY(st.waitForProbes(3));
    for (quint8 cmd : st.sim()->commandLog())
        QVERIFY2(DriverCommand::expectedCodeFor(cmd) != DriverCommand::ACK,
                 qPrintable(QString::number(cmd)));
}

// Firmware of this family corrects an out-of-limit value without saying so. The value is written
// once (command 18 once), the read check then fails on that field, and the driver is not rewritten
// or counted.
void TestLot::silentlyCorrectedValueFailsOnceAndIsNotRewritten()
{
    // a family that corrects silently, and a lot configuration out of its limits
    DriverProfile p = SimStation::driverWithBarcode("VQWB82405A00417");
    p.firmware = QStringLiteral("MV5DCO_NTC_2.0.1");
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QJsonObject cfg = lotConfig();
    // aSpMax set to 20 lies outside the family's limits.
    cfg.insert("aSpMax", "20");
    QVERIFY(startLot(st, {p}, 1, cfg));
    NUVGUI *gui = st.gui();
    QSignalSpy booked(gui->fixtureController(), &FixtureController::configDone);
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    // a second run would start at once; the watch probing on shows none did
    QVERIFY(st.waitForProbes(4));
    QCOMPARE(booked.count(), 1);
    QCOMPARE(gui->fixtureController()->mismatchText(), QStringLiteral("xferAnalogSetpointMax"));
    QCOMPARE(gui->lotQtyDone(), short(0));
    QCOMPARE(st.sim()->countOf(18), 1);
    const QStringList lines = SimStation::logLines(gui);
    // Three log lines: start, header and the single failed row; the lot does not end.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).contains(QLatin1String(",Fail: (")));
}

// When the first driver's verification read gets no answer, the controller gives up and asks for
// the next driver without counting or logging the first. The next driver is then handled from
// scratch.
void TestLot::failedVerificationLeavesTheNextDriverUntouchedByIt()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418")},
                     1));
    NUVGUI *gui = st.gui();
    // the verification read of the first driver never completes
    QString error;
    QVERIFY(st.sim()->inject(SimFault::noAnswer(DriverCommand::READFAULTS), &error));
    QTRY_VERIFY_WITH_TIMEOUT(gui->reportFile().startsWith(QLatin1String("Please connect the next")),
                             StepTimeout);
    // No verification is left waiting that could later be applied to the next driver.
    QVERIFY(!gui->fixtureController()->verifyPending());
    QCOMPARE(gui->lotQtyDone(), short(0));
    // Faults are cleared so the second driver answers normally, and the log is cleared so the
    // write count covers it alone.
    st.sim()->clearFaults();
    st.sim()->clearLog();
    QVERIFY(st.sim()->plugNextLotDriver());
    // the next driver is programmed and verified on its own
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    // Exactly one current write, for the second driver only.
    QCOMPARE(st.sim()->countOf(DriverCommand::WRITECURRENT), 1);
    QCOMPARE(gui->lotQtyDone(), short(1));
    const QStringList lines = SimStation::logLines(gui);
    // Four lines: start, header, the second driver's Pass row and the completion line; the first
    // driver has no row.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(2).contains(QLatin1String(",VQWB82405A00418,")));
    QVERIFY(lines.at(2).endsWith(QLatin1String(",Pass")));
}

// A quantity of 0 starts no lot and leaves the lot ID unchanged. Pausing then sets the state but,
// with no lot, leaves the pinger running.
void TestLot::zeroQuantityOnlyClears()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QSignalSpy lotId(gui, &NUVGUI::lotIDChanged);
    gui->configLot(lotConfig(), QStringLiteral("L-0"), 0, 0);
    QVERIFY(!gui->lotRunning());
    QCOMPARE(lotId.count(), 0);
    gui->setPaused(1);
    QCOMPARE(gui->paused(), short(1));
    QVERIFY(gui->pingerRunning());
}

void TestLot::satelliteFile()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QSignalSpy invalid(gui, &NUVGUI::invalidStockConfigValues);
    const QString drive = QDir::currentPath() + QStringLiteral("/usb");
    QVERIFY(QDir().mkpath(drive));
    // A single queued answer is used by the first call; the second call finds none, as if the
    // dialog were cancelled.
    st.dialogs().directoryAnswers << drive;
    gui->configLot(lotConfig(), QStringLiteral("SAT-1"), 25, 2);
    QCOMPARE(invalid.count(), 1);
    QVERIFY(!gui->lotRunning());
    QFile f(drive + QStringLiteral("/NUVConfig/.ecfg"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("\n    \"")); // indented
    QJsonObject jo = QJsonDocument::fromJson(text).object();
    QCOMPARE(jo.value("LotID").toString(), QStringLiteral("SAT-1"));
    QCOMPARE(jo.value("Quantity").toString(), QStringLiteral("25"));
    jo.remove("LotID");
    jo.remove("Quantity");
    QCOMPARE(jo, lotConfig());

    // cancelled folder dialog: only the panel is reset
    gui->configLot(lotConfig(), QStringLiteral("SAT-2"), 25, 2);
    // Even a cancelled dialog emits the signal once more, resetting the panel.
    QCOMPARE(invalid.count(), 2);
}

// What the station shows of a lot at its default level, with the sound cues
// on the machine's audio device: warnings and worse only, none naming a
// source line or a member, and a missing audio device told once.
void TestLot::defaultLogOfALotIsReadable()
{
    // The guard clears the filter rules and the player instance again, so later tests do not
    // inherit them.
    LogRules::apply(false, QString());
    // the window's player, as the window installs it
    DevicePlayer device;
    SoundPlayer::setInstance(&device);
    const auto restore = qScopeGuard([] {
        QLoggingCategory::setFilterRules(QString());
        SoundPlayer::setInstance(nullptr);
    });
    // Collecting starts after the rules are applied, so only messages that pass the default filter
    // count.
    ShownLines shown;
    {
        // The station lives in its own block, so messages from its teardown are also captured
        // before the checks run.
        SimStation st({SimStation::profile("mv5_ntc_crc.json")});
        QVERIFY2(st.ok(), qPrintable(st.error()));
        // the second driver repeats the first's barcode: a refusal in the log
        QVERIFY(startLot(st,
                         {SimStation::driverWithBarcode("VQWB82405A00417"),
                          SimStation::driverWithBarcode("VQWB82405A00417"),
                          SimStation::driverWithBarcode("VQWB82405A00418"),
                          SimStation::driverWithBarcode("VQWB82405A00419")},
                         3));
        QSignalSpy done(st.gui(), &NUVGUI::lotConfigurationDone);
        // The loop stops as soon as the lot is done. Three swaps are needed here: the duplicate,
        // the third driver and the fourth.
        for (int i = 0; i < 3 && done.isEmpty(); ++i)
            QVERIFY(st.nextLotDriver(StepTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, StepTimeout);
        QCOMPARE(st.gui()->lotQtyDone(), short(3));
    }
    // Matches text naming a line number, an m_ member, a .cpp file, or a word followed by empty
    // parentheses.
    static const QRegularExpression internals(
        QStringLiteral("\\bline \\d+|\\bm_[A-Za-z]|\\.cpp\\b|\\w\\(\\)"));
    int audioLines = 0;
    for (const ShownLines::Line &l : shown.lines) {
        const QString line = l.category + QStringLiteral(": ") + l.text;
        // Only the application's nuv. categories and the default category are held to warnings and
        // worse; other categories are checked for internals only.
        if (l.category.startsWith(QLatin1String("nuv.")) || l.category == QLatin1String("default"))
            QVERIFY2(l.type != QtDebugMsg && l.type != QtInfoMsg, qPrintable(line));
        QVERIFY2(!internals.match(l.text).hasMatch(), qPrintable(line));
        if (l.text.contains(QLatin1String("audio"), Qt::CaseInsensitive))
            ++audioLines;
    }
    // A missing audio device may be reported, but on no more than one line.
    QVERIFY(audioLines <= 1);
}

NUV_TEST_MAIN(TestLot)
#include "tst_lot.moc"
