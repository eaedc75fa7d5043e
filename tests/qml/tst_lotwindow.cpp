/*
 * Drives the real main QML window against a simulated driver station and a simulated label
 * printer, acting only through clicks and keys on named items, and checks what the operator would
 * see along with what reaches disk. Each test slot gets a fresh ConfigurationList.json, station
 * and printer from init, opens the window itself through openWindow, and leaves cleanup to close
 * it, clear the stored network-database settings and tear the simulators down. The helpers chain
 * into the usual path: openWindow, then productionModeButton or enterDesignMode, optionally
 * choosePrinter, then startLot, then nextDriver once for each further driver. A process-wide
 * message handler counts writes to serial ports that are not open, and cleanup fails any test that
 * caused one.
 */
#include "appstartup.h"
#include "fulldisk.h"
#include "hexwriter.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "simlabelprinter.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"
#include "tulprinter.h"
#include "windowactions.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSet>
#include <QtCharts/QAbstractSeries>
#include <QtTest>

namespace
{
using namespace WindowActions;

// Upper bound in milliseconds for every wait on a station step, such as a driver read, a
// programming pass or the end of a lot; the plain QTRY macros without a timeout keep their own
// shorter default.
constexpr int StepTimeout = 20000;
// The model every lot in these tests runs for. The sidebar's modelText reaching this value is how
// the tests know the simulated driver has been read.
const QString LotModel = QStringLiteral("VQD50W-1200-42");
// longer than the description's heading, as real descriptions are
const QString LongDescription = QStringLiteral("Warehouse high bay 900 mA, dim to off");

// Builds one configuration row of the lot model from the station's standard one. It moves the
// description from the "description" key to "desCription", the key descriptions() and the
// storedConfigs callers read back. It also fixes the voltage range and power, and
// programWithSelection relies on that range in its "Low(20 to 42) (Vdc)" text.
QJsonObject config(const QString &description)
{
    QJsonObject o = SimStation::standardConfig(LotModel);
    o.remove(QStringLiteral("description"));
    o.insert(QStringLiteral("desCription"), description);
    o.insert(QStringLiteral("voltRange"), QStringLiteral("20 to 42"));
    o.insert(QStringLiteral("power"), QStringLiteral("37800"));
    return o;
}

// Two models, so the model list steps; the lot model has two configurations.
void writeConfigurationList()
{
    // The written list holds three rows in all: one for the other model and two for the lot model,
    // with LongDescription first and "Office 900" second. Tests that click row 0 or row 1 count on
    // this order, and the export message in filesAndFoldersThroughTheDialogs counts on the total
    // of three.
    QJsonObject other = config(QStringLiteral("Stairs 350"));
    other.insert(QStringLiteral("type"), QStringLiteral("VQD30W-0700-56"));
    QJsonObject list;
    list.insert(QStringLiteral("VQD30W-0700-56"), QJsonArray{other});
    list.insert(LotModel,
                QJsonArray{config(LongDescription), config(QStringLiteral("Office 900"))});
    // The file is relative to the current directory, the same one storedConfigs reads and the
    // window loads. Truncate drops whatever an earlier test left in it. A failed open makes
    // QVERIFY return from this helper only.
    QFile f(QStringLiteral("ConfigurationList.json"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}

// Reads what is on disk now, not what the window holds, so callers see only changes that were
// saved.
QJsonArray storedConfigs(const QString &model)
{
    QFile f(QStringLiteral("ConfigurationList.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file gives an empty array. So does a model missing from the object, because
    // value() then returns undefined and toArray() of that is empty.
    return QJsonDocument::fromJson(f.readAll()).object().value(model).toArray();
}

// A driver of another model than the lot's.
bool otherModelDriver(DriverProfile *other)
{
    *other = SimStation::profile("mv5_ntc_crc.json");
    // Starts from the same simulated profile as the lot's drivers and changes only the model and
    // the barcode, so only the model check can tell it apart.
    other->model = QStringLiteral("VQD30W-0700-42");
    other->barcode = QStringLiteral("VQWB82405A00600");
    // The && chain stops at the first field the profile refuses, and the caller's QVERIFY then
    // fails. These currents differ from the lot's 900 mA, which the tests see shown for the lot.
    return other->setFieldValue("lowmaxCurr", 700) && other->setFieldValue("himaxCurr", 700) &&
           other->setFieldValue("oprCurr", 500);
}

// Builds n lot drivers with consecutive barcodes taken from the loop index. For n = 3 the arg
// values are 410, 411 and 412, which gives VQWB8240500410 to VQWB8240500412. Tests that need
// barcodes used nowhere else build their own, as lotStandsWhenNothingCanBeKept does.
QVector<DriverProfile> lotOf(int n)
{
    QVector<DriverProfile> lot;
    for (int i = 0; i < n; ++i)
        lot << SimStation::driverWithBarcode(QStringLiteral("VQWB8240500%1").arg(410 + i));
    return lot;
}

// Returns the description column of the selection window's rows in row order, read through the
// same desCription key config() writes. An empty list means the rows have not loaded yet, which is
// why callers wait on its size.
QStringList descriptions(QObject *dlg)
{
    QStringList d;
    for (const QVariant &r : rows(dlg))
        d << r.toMap().value(QStringLiteral("desCription")).toString();
    return d;
}

// Writes into a serial port that is not open, seen by the message handler.
int g_closedPortWrites = 0;
// Holds the handler that was in place before initTestCase installed countClosedPortWrites. Every
// message is passed on to it, so the normal test output is kept.
QtMessageHandler g_previousHandler = nullptr;
// Counts by substring only, so any message containing "device not open", whatever its type, raises
// the count. init sets the count to zero and cleanup requires it to still be zero.
void countClosedPortWrites(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("device not open")))
        ++g_closedPortWrites;
    g_previousHandler(type, context, msg);
}
} // namespace

// The main window on the simulator, driven as the operator drives it: clicks
// and keys on visible items only.
class TestLotWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lotOfThreeWithLabels();
    void printerGoneIsNeverASuccess();
    void readCheckFailureShowsRed();
    void pauseAndResume();
    void abortEndsTheLog();
    void wrongModelMidLotAsksToAbort();
    void renameAndDeletePersist();
    void networkDatabaseHidesEditing();
    void networkDatabaseNeverJoinsTheLocalList();
    void filesAndFoldersThroughTheDialogs();
    void programWithSelection();
    void customerColourReachesTheControls_data();
    void customerColourReachesTheControls();
    void badQuantityStartsNothing_data();
    void badQuantityStartsNothing();
    void dialogButtonsActOnce_data();
    void dialogButtonsActOnce();
    void declinedDeleteNeverReturns();
    void addedDriverGoesToTheListOnly();
    void addedDriverNotSavedIsRed();
    void importsSurviveReloadsAndKill();
    void resumeReadsTheDriverThereNow_data();
    void resumeReadsTheDriverThereNow();
    void oneLotAtATime();
    void lotStandsWhenNothingCanBeKept();
    void firmwareOutsideTheFlashIsRefusedInRed();
    void scannerBurstStartsTheLot_data();
    void scannerBurstStartsTheLot();
    void escapeLeavesTheSelection();
    void dialogsAnswerEscapeAndReturn();
    void passwordSavedByReturnWhenEntriesAgree();
    void smallestWindowOverlapsNothing();
    void sidebarBeforeAnyDriver();
    void firmwareRefusalSaysItsOwnReason();

private:
    bool openWindow();
    void closeWindow();
    QQuickItem *item(const QString &name, QQuickWindow *w = nullptr);
    QQuickWindow *openSelection();
    void clickRow(QQuickWindow *dlg, int row, bool dbl = false);
    void choosePrinter();
    void startLot(const QString &id, const QString &qty);
    bool nextDriver();
    bool waitForRemovalPrompt();
    void pressWithDialogUp(QQuickItem *it);
    void enterDesignMode();

    // Owns the simulated station for one test. Its sim() is the adapter the tests plug drivers
    // into and unplug them from, and dialogs() scripts the file, folder and message-box dialogs
    // the window opens. It is recreated in init and destroyed in cleanup after the window.
    QScopedPointer<SimStation> m_station;
    // The simulated label printer, whose devicePath is offered to the port dialog. A test may
    // reset it early to pull the printer; the reset in cleanup then has nothing left to destroy.
    QScopedPointer<SimLabelPrinter> m_printer;
    // The engine owns the window and the controller inside it, so resetting it is how closeWindow
    // closes both.
    QScopedPointer<QQmlApplicationEngine> m_engine;
    // Non-owning pointers into the engine's objects. openWindow sets them and closeWindow clears
    // them; they dangle if the engine is reset by any other path.
    QQuickWindow *m_win = nullptr;
    NUVGUI *m_gui = nullptr;
};

// Runs once for the whole run, before any init. The QML types must be registered before any engine
// loads the main file, and the handler stays installed for every test.
void TestLotWindow::initTestCase()
{
    AppStartup::registerQmlTypes();
    g_previousHandler = qInstallMessageHandler(&countClosedPortWrites);
}

void TestLotWindow::init()
{
    // Reset first, so that messages from an earlier test cannot fail this test's cleanup.
    g_closedPortWrites = 0;
    writeConfigurationList();
    // Each test starts with one station holding the default simulated profile. Tests that need a
    // lot replace its drivers with setLot before they open the window.
    m_station.reset(new SimStation({SimStation::profile("mv5_ntc_crc.json")}));
    QVERIFY2(m_station->ok(), qPrintable(m_station->error()));
    // The printer must be started before any port dialog can offer and open its device.
    m_printer.reset(new SimLabelPrinter);
    QVERIFY(m_printer->start());
}

void TestLotWindow::cleanup()
{
    // The window goes first, so the controller is gone while the station and printer still exist;
    // the simulators are reset only at the end.
    closeWindow();
    // the next window starts on the local list again
    tulNUVSettings settings;
    // The keys are removed rather than set to false, so the next window starts from its default.
    // sync writes the change out before that window reads the settings.
    settings.remove(QStringLiteral("useRemoteConfig"));
    settings.remove(QStringLiteral("remoteConfigFile"));
    settings.sync();
    m_printer.reset();
    m_station.reset();
    // nothing of the station writes into a port it does not hold open
    QCOMPARE(g_closedPortWrites, 0);
}

// Loads the main QML file into a fresh engine. Returns false when nothing loaded or when no nuvGui
// controller is found; otherwise it returns whatever showMainWindow reports. Every caller wraps it
// in QVERIFY.
bool TestLotWindow::openWindow()
{
    m_engine.reset(new QQmlApplicationEngine);
    m_engine->load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_win = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    m_gui = m_win->findChild<NUVGUI *>(QStringLiteral("nuvGui"));
    if (!m_win || !m_gui)
        return false;
    return showMainWindow(m_win);
}

// With no window open, this only resets pointers that are already null. That is why cleanup can
// call it after tests that closed the window themselves.
void TestLotWindow::closeWindow()
{
    // the controller goes with the window and saves the list as it goes
    m_engine.reset();
    m_win = nullptr;
    m_gui = nullptr;
    // Runs pending events once more before the caller goes on, for example to read the list the
    // controller saved as it went.
    QCoreApplication::processEvents();
}

// Looks up an item by objectName in the given window, or in the main window when w is null. Calls
// pass a selection or description window only for items that live inside it.
QQuickItem *TestLotWindow::item(const QString &name, QQuickWindow *w)
{
    return WindowActions::item(w ? w : m_win, name);
}

// Opens the selection window through its button, waits up to 5 s for the window to exist and then
// waits for it to be exposed. Returns null on either timeout, so every caller checks the result
// before using it.
QQuickWindow *TestLotWindow::openSelection()
{
    click(item("startLotButton"));
    QQuickWindow *dlg = nullptr;
    if (!QTest::qWaitFor([&] { return (dlg = selectionWindow()) != nullptr; }, 5000))
        return nullptr;
    return QTest::qWaitForWindowExposed(dlg) ? dlg : nullptr;
}

void TestLotWindow::clickRow(QQuickWindow *dlg, int row, bool dbl)
{
    QQuickItem *table = item(QStringLiteral("configTable"), dlg);
    QVERIFY(table);
    // below the two-line heading, rows of 22 pixels
    const QPointF p = table->mapToScene(QPointF(60, 34 + 22 * row + 11));
    if (dbl)
        QTest::mouseDClick(dlg, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    else
        QTest::mouseClick(dlg, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    // The click counts only once the window's selRow reports the row. A double click on row 1 also
    // opens the description window, which the callers wait for after this returns.
    QTRY_COMPARE(dlg->property("selRow").toInt(), row);
}

void TestLotWindow::choosePrinter()
{
    // Puts the printer's device into the port catalog so the dialog lists it; it is taken out
    // again at the end of this helper.
    SerialPortCatalog::addExtraPort(m_printer->devicePath());
    click(item("selectPrinterPortButton"));
    QObject *ports = findNamed(m_win->contentItem(), QStringLiteral("portsDialog"));
    QVERIFY(ports);
    QTRY_VERIFY(ports->property("opened").toBool());
    QQuickItem *combo = item("portCombo");
    QTRY_VERIFY(combo->hasActiveFocus());
    // the driver's adapter is not offered: the printer's port comes first
    QVariant offered = ports->property("ports");
    // A QML array arrives as a QJSValue inside the QVariant, and toStringList cannot read it until
    // it is turned into a plain variant.
    if (offered.userType() == qMetaTypeId<QJSValue>())
        offered = offered.value<QJSValue>().toVariant();
    QVERIFY(!offered.toStringList().isEmpty());
    // portConnected() is the driver adapter's port, and it must not appear among the ports offered
    // for the printer.
    QVERIFY(!offered.toStringList().contains(m_gui->portConnected()));
    // Waiting until currentText is the printer's path makes sure Apply opens the printer and no
    // other port.
    QTRY_COMPARE(combo->property("currentText").toString(), m_printer->devicePath());
    click(item("portApplyButton"));
    // Apply counts as done only once the connection mark is checked.
    QTRY_VERIFY(item("printerConnectionMark")->property("checked").toBool());
    // the watch never scans the printer
    SerialPortCatalog::removeExtraPort(m_printer->devicePath());
}

// Starts a lot the way the operator does, always with row 0, which in the written list is the
// LongDescription configuration. Waiting for two rows makes sure the rows belong to the connected
// driver's model before the click.
void TestLotWindow::startLot(const QString &id, const QString &qty)
{
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    // the connected driver's model is chosen, with its configurations
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    clickRow(dlg, 0);
    type(item("lotIdField", dlg), id);
    type(item("lotQtyField", dlg), qty);
    click(item("startLotProgrammingButton", dlg));
    // The selection window closing is the sign that the lot was accepted; badQuantityStartsNothing
    // shows that the window stays open on a refusal.
    QTRY_VERIFY(selectionWindow() == nullptr);
}

// Waits up to StepTimeout for the report to ask for the driver to be removed, or for the lot to
// end. The prompt comes after a pass and after a failed read check alike, so a true result does
// not mean the lot still runs.
bool TestLotWindow::waitForRemovalPrompt()
{
    return QTest::qWaitFor(
        [&] {
            return m_gui->reportFile().contains(QLatin1String("Please remove driver")) ||
                   !m_gui->lotRunning();
        },
        StepTimeout);
}

// Moves the lot on to its next simulated driver. Returns false when no removal prompt came in time
// or the lot has already ended, so no call may follow the last driver of a lot.
bool TestLotWindow::nextDriver()
{
    if (!waitForRemovalPrompt() || !m_gui->lotRunning())
        return false;
    // The unplug has to come first, because the next driver is plugged only after the report asks
    // for it. The plug call's result is returned as it is.
    m_station->sim()->unplug();
    if (!QTest::qWaitFor(
            [&] {
                return m_gui->reportFile().startsWith(QLatin1String("Please connect the next"));
            },
            StepTimeout))
        return false;
    return m_station->sim()->plugNextLotDriver();
}

void TestLotWindow::lotOfThreeWithLabels()
{
    // Three drivers: the first is read once the window opens, as the sidebar's model shows, and
    // the two nextDriver calls below hand in the other two.
    m_station->sim()->setLot(lotOf(3));
    QVERIFY(openWindow());
    screenshot(m_win, QStringLiteral("01-start-mode-dialog"));
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    choosePrinter();
    // nothing printed yet: nothing to print again, and the operator is told
    click(item("retryPrintButton"));
    // Retry Print with no label yet must send nothing. The 100 ms wait gives any job sent by
    // mistake time to show up in startSequences.
    QTest::qWait(100);
    QCOMPARE(m_printer->startSequences(), 0);
    QCOMPARE(item("printerMessage")->property("text").toString(),
             QStringLiteral("No label printed yet: nothing to print again"));
    // read whole: not cut at the panel's edge
    QVERIFY(!item("printerMessage")->property("truncated").toBool());
    QVERIFY(item("printerMessage")->property("lineCount").toInt() >= 1);
    screenshot(m_win, QStringLiteral("15-retry-print-nothing-yet"));
    startLot(QStringLiteral("L1"), QStringLiteral("3"));
    QVERIFY(m_gui->lotRunning());
    QCOMPARE(m_gui->lotID(), QStringLiteral("L1"));
    // one fixture: no fixture rows, the panel as ever
    QVERIFY(!item("fixtureRows")->isVisible());
    QVERIFY(!item("startLotButton")->isEnabled());
    QVERIFY(item("abortLotButton")->isEnabled());
    QVERIFY(nextDriver());
    // The count must reach 1 after the first driver, before the screenshot of the running lot.
    QTRY_COMPARE_WITH_TIMEOUT(m_gui->lotQtyDone(), short(1), StepTimeout);
    screenshot(m_win, QStringLiteral("04-lot-running"));
    QVERIFY(nextDriver());
    QQuickItem *success = item("successText");
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QTRY_VERIFY(success->isVisible());
    QVERIFY2(success->property("text").toString().startsWith(
                 QLatin1String("Programming of lot - L1 of quantity 3 is complete!!")),
             qPrintable(success->property("text").toString()));
    // The done text and the gauge below both read three done out of three.
    QCOMPARE(item("lotDoneValue")->property("text").toString(), QStringLiteral("3 of 3"));
    // the lot's own configuration, not what each driver's record held
    const QJsonObject lotRow = storedConfigs(LotModel).at(0).toObject();
    // Compared with row 0 as it is stored, the row startLot picked, with the units the panel
    // appends.
    QCOMPARE(item("lotVoltageValue")->property("text").toString(),
             lotRow.value("oprVolt").toString() + QStringLiteral(" Vdc"));
    QCOMPARE(item("lotCurrentValue")->property("text").toString(),
             lotRow.value("oprCurr").toString() + QStringLiteral(" mA"));
    QQuickItem *gauge = item("lotGauge");
    QCOMPARE(gauge->property("value").toReal(), 3.0);
    QCOMPARE(gauge->property("maximumValue").toReal(), 3.0);
    // the line figures come back from the records store after the last driver
    QTRY_COMPARE_WITH_TIMEOUT(item("metricsDrivers")->property("text").toString(),
                              QStringLiteral("3"), StepTimeout);
    QCOMPARE(item("metricsFirstPass")->property("text").toString(),
             QStringLiteral("100 % (3 of 3)"));
    QCOMPARE(item("metricsFailures")->property("text").toString(), QStringLiteral("none"));
    // The rate depends on elapsed time, so only its unit is checked.
    QVERIFY(item("metricsLotRate")->property("text").toString().endsWith(QLatin1String(" /h")));
    // the plot's points: its series are the chart's, not items of the window
    QMap<QString, int> points;
    QQuickItem *chart = item("metricsChart");
    // The chart's count and series(int) are reached through the meta-object. Each series is keyed
    // by its objectName, and its point count is read from its count property.
    for (int i = 0; i < chart->property("count").toInt(); ++i) {
        QtCharts::QAbstractSeries *series = nullptr;
        QVERIFY(QMetaObject::invokeMethod(
            chart, "series", Q_RETURN_ARG(QtCharts::QAbstractSeries *, series), Q_ARG(int, i)));
        QVERIFY(series);
        points[series->objectName()] = series->property("count").toInt();
    }
    // The default of -1 tells a missing series apart from an empty one. The pass series must hold
    // three points, and the fail series must exist and be empty.
    QCOMPARE(points.value(QStringLiteral("metricsPassSeries"), -1), 3);
    QCOMPARE(points.value(QStringLiteral("metricsFailSeries"), -1), 0);
    screenshot(m_win, QStringLiteral("05-lot-complete"));
    QVERIFY(item("startLotButton")->isEnabled());
    QVERIFY(!item("abortLotButton")->isEnabled());

    const QStringList lines = SimStation::logLines(m_gui);
    // Six lines: the lot's start line and the header, one line per driver at indexes 2 to 4, and
    // the closing line, as the counts in lotStandsWhenNothingCanBeKept spell out.
    QCOMPARE(lines.size(), 6);
    for (int i = 2; i < 5; ++i)
        QVERIFY2(lines.at(i).endsWith(QLatin1String(",Pass")), qPrintable(lines.at(i)));

    // Waits for all three labels, then checks that the last one carries the lot id under its L:
    // key.
    QTRY_COMPARE_WITH_TIMEOUT(m_printer->labels().size(), 3, StepTimeout);
    QTRY_COMPARE(m_printer->labels().at(2).value("L:"), QStringLiteral("L1"));
    // the last label again, with its own arguments
    click(item("retryPrintButton"));
    // said once the printer has taken it
    QTRY_COMPARE_WITH_TIMEOUT(item("printerMessage")->property("text").toString(),
                              QStringLiteral("Last label sent to the printer again"), StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_printer->labels().size(), 4, StepTimeout);
    QTRY_COMPARE(m_printer->labels().at(3).value("L:"), QStringLiteral("L1"));
    // The reprint is the fourth label, and its I: and V: values must equal those of the third.
    QCOMPARE(m_printer->labels().at(3).value("I:"), m_printer->labels().at(2).value("I:"));
    QCOMPARE(m_printer->labels().at(3).value("V:"), m_printer->labels().at(2).value("V:"));
}

// A label counts once the printer took it. The printer pulled, "Retry Print"
// says in red that nothing was printed, the mark goes off and the box says
// why; a port that cannot be opened is said in the window too.
void TestLotWindow::printerGoneIsNeverASuccess()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    choosePrinter();
    startLot(QStringLiteral("G1"), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(item("printerMessage")->property("text").toString(),
                              QStringLiteral("Label printed"), StepTimeout);
    // One driver, one label. The message says "Label printed" only after the printer took the
    // label.
    QCOMPARE(m_printer->labels().size(), 1);

    // the printer pulled: the mark goes off at once
    m_printer.reset();
    QTRY_VERIFY(!item("printerConnectionMark")->property("checked").toBool());
    click(item("retryPrintButton"));
    QQuickItem *printed = item("printerMessage");
    QTRY_COMPARE(printed->property("text").toString(),
                 QStringLiteral("Label NOT printed: no printer port is open"));
    QCOMPARE(printed->property("color").value<QColor>(), QColor("#d0202a"));
    // After 200 ms the red text must still stand: no later message saying the label was sent again
    // may have replaced it.
    QTest::qWait(200);
    QVERIFY(!printed->property("text").toString().contains(QLatin1String("again")));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY2(item("errorText")
                 ->property("text")
                 .toString()
                 .contains(QLatin1String("Label NOT printed: no printer port is open")),
             qPrintable(item("errorText")->property("text").toString()));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    screenshot(m_win, QStringLiteral("28-printer-gone-retry-print"));

    // a port that cannot be opened is said, in red, with why
    const QString gone = QDir::current().filePath(QStringLiteral("ttyPrinterGone"));
    SerialPortCatalog::addExtraPort(gone);
    click(item("selectPrinterPortButton"));
    QObject *ports = findNamed(m_win->contentItem(), QStringLiteral("portsDialog"));
    QVERIFY(ports);
    QTRY_VERIFY(ports->property("opened").toBool());
    QQuickItem *combo = item("portCombo");
    QTRY_VERIFY(combo->hasActiveFocus());
    QTRY_COMPARE(combo->property("currentText").toString(), gone);
    click(item("portApplyButton"));
    // Taken out of the catalog as soon as it is applied; the check below waits on the window's
    // message alone.
    SerialPortCatalog::removeExtraPort(gone);
    // Only the start of the text is fixed, because the reason after the colon comes from the
    // failed open.
    QTRY_VERIFY2(printed->property("text").toString().startsWith(
                     QStringLiteral("Printer port %1 NOT opened: ").arg(gone)),
                 qPrintable(printed->property("text").toString()));
    QCOMPARE(printed->property("color").value<QColor>(), QColor("#d0202a"));
    QVERIFY(!item("printerConnectionMark")->property("checked").toBool());
    QTRY_VERIFY(item("errorText")
                    ->property("text")
                    .toString()
                    .contains(QLatin1String("Label printer port NOT opened: ") + gone));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    screenshot(m_win, QStringLiteral("29-printer-port-not-opened"));
}

// A driver that keeps its old current fails the read check: the box turns red
// with the error in white.
void TestLotWindow::readCheckFailureShowsRed()
{
    m_station->sim()->setLot(lotOf(2));
    QString error;
    // inject returns false and puts a reason into error when the simulator refuses the fault.
    QVERIFY2(m_station->sim()->inject(SimFault::keep(QStringLiteral("oprCurr"), 1), &error),
             qPrintable(error));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("R1"), QStringLiteral("2"));
    QVERIFY(waitForRemovalPrompt());
    QQuickItem *err = item("errorText");
    QTRY_VERIFY(err->isVisible());
    QVERIFY2(err->property("text").toString().startsWith(
                 QLatin1String("Programming Error, read check failed!!")),
             qPrintable(err->property("text").toString()));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    QCOMPARE(err->property("color").value<QColor>(), QColor("white"));
    QVERIFY(!item("successText")->isVisible());
    // A driver that failed the read check does not count toward the lot.
    QCOMPARE(m_gui->lotQtyDone(), short(0));
    screenshot(m_win, QStringLiteral("06-lot-failure"));
    // no printer chosen: a reprint says it printed nothing, in red
    click(item("retryPrintButton"));
    QQuickItem *printed = item("printerMessage");
    QCOMPARE(printed->property("text").toString(),
             QStringLiteral("Label NOT printed: no printer port is open"));
    QCOMPARE(printed->property("color").value<QColor>(), QColor("#d0202a"));
}

void TestLotWindow::pauseAndResume()
{
    m_station->sim()->setLot(lotOf(2));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("P1"), QStringLiteral("2"));
    QVERIFY(waitForRemovalPrompt());
    // The first Abort click only pauses the lot and asks; paused() reads 1 at once, without a
    // wait.
    click(item("abortLotButton"));
    QCOMPARE(m_gui->paused(), short(1));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY(item("errorText")
                ->property("text")
                .toString()
                .startsWith(QLatin1String("Do you really want to Abort")));
    // While the lot is paused, Start and Abort are both offered as answers to the question, and
    // import stays off.
    QVERIFY(item("startLotButton")->isEnabled());
    QVERIFY(item("abortLotButton")->isEnabled());
    QVERIFY(!item("importButton")->isEnabled());
    // Start during a pause resumes the same lot and opens no selection window.
    click(item("startLotButton"));
    QCOMPARE(m_gui->paused(), short(0));
    QVERIFY(selectionWindow() == nullptr);
    QVERIFY(!item("startLotButton")->isEnabled());
    // The first driver was already done, so resuming goes straight to the unplug and the second
    // driver, and the lot ends at 2 of 2.
    m_station->sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_gui->reportFile().startsWith(QLatin1String("Please connect the next")), StepTimeout);
    QVERIFY(m_station->sim()->plugNextLotDriver());
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QCOMPARE(m_gui->lotQtyDone(), short(2));
    QTRY_COMPARE(item("lotDoneValue")->property("text").toString(), QStringLiteral("2 of 2"));
}

void TestLotWindow::abortEndsTheLog()
{
    m_station->sim()->setLot(lotOf(3));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("A1"), QStringLiteral("3"));
    QVERIFY(waitForRemovalPrompt());
    // Two clicks: the first pauses the lot and asks, the second confirms the abort.
    click(item("abortLotButton"));
    click(item("abortLotButton"));
    QTRY_VERIFY(!m_gui->lotRunning());
    const QStringList lines = SimStation::logLines(m_gui);
    QVERIFY(!lines.isEmpty());
    // The closing line names the lot and its planned quantity, while only the one finished driver
    // is counted.
    QCOMPARE(lines.last(), QStringLiteral("Lot programming for Lot - A1 of 3 drivers Aborted!!"));
    QCOMPARE(m_gui->lotQtyDone(), short(1));
    // back to idle: a new lot can be chosen
    QTRY_VERIFY(item("startLotButton")->isEnabled());
    QVERIFY(!item("abortLotButton")->isEnabled());
    QCOMPARE(m_gui->paused(), short(0));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY(item("errorText")->property("text").toString().endsWith(QLatin1String("Aborted!!")));
}

// A driver of another model mid-lot: the values shown are cleared, start and
// abort stay offered, and the two-step abort ends the lot.
void TestLotWindow::wrongModelMidLotAsksToAbort()
{
    // The simulator's lot is a lot-model driver followed by the other-model driver, which
    // nextDriver plugs.
    DriverProfile other;
    QVERIFY(otherModelDriver(&other));
    m_station->sim()->setLot(
        {SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00417")), other});
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("W1"), QStringLiteral("2"));
    // The lot's current is shown as soon as the lot starts, so its clearing can be seen below.
    QCOMPARE(item("lotCurrentValue")->property("text").toString(), QStringLiteral("900 mA"));
    QVERIFY(nextDriver());
    QTRY_VERIFY_WITH_TIMEOUT(item("errorText")
                                 ->property("text")
                                 .toString()
                                 .startsWith(QLatin1String("Incompatible driver")),
                             StepTimeout);
    QTRY_COMPARE(item("lotCurrentValue")->property("text").toString(), QString());
    QCOMPARE(item("lotVoltageValue")->property("text").toString(), QString());
    // one lot at a time: only the abort is offered
    QVERIFY(!item("startLotButton")->isEnabled());
    QVERIFY(item("abortLotButton")->isEnabled());
    // The window's enableSideBar is off while the lot waits on the wrong driver, and it comes back
    // on after the abort.
    QVERIFY(!m_win->property("enableSideBar").toBool());
    QVERIFY(m_gui->lotRunning());
    click(item("abortLotButton"));
    QCOMPARE(m_gui->paused(), short(1));
    click(item("abortLotButton"));
    QTRY_VERIFY(!m_gui->lotRunning());
    QCOMPARE(SimStation::logLines(m_gui).last(),
             QStringLiteral("Lot programming for Lot - W1 of 2 drivers Aborted!!"));
    QTRY_VERIFY(m_win->property("enableSideBar").toBool());
    QVERIFY(!item("abortLotButton")->isEnabled());
}

void TestLotWindow::renameAndDeletePersist()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    click(item("designModeButton"));
    // prodMode false is design mode, where rename and delete are offered.
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    screenshot(m_win, QStringLiteral("02-design-mode-driver-read"));
    clickRow(dlg, 0);
    // the descriptions are read whole in a window of the same size
    QCOMPARE(dlg->width(), 620);
    // Cells are gathered from the whole content tree and hidden ones are skipped. Every shown
    // description must fit without being cut.
    QSet<QObject *> cells;
    findAllNamed(dlg->contentItem(), QStringLiteral("descriptionCell"), &cells);
    QStringList shown;
    for (QObject *c : qAsConst(cells)) {
        if (!qobject_cast<QQuickItem *>(c)->isVisible())
            continue;
        shown << c->property("text").toString();
        QVERIFY2(!c->property("truncated").toBool(), qPrintable(shown.last()));
    }
    QVERIFY(shown.contains(LongDescription));
    screenshot(dlg, QStringLiteral("03-selection-window"));
    // Cancel and reopen gives a window with no row selected, which the export check below needs.
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);
    dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    // nothing selected: no file is asked for
    click(item("exportSelectionButton", dlg));
    // saveFileRequests counts the save dialogs asked for, so zero means the export did nothing
    // without a selection.
    QCOMPARE(m_station->dialogs().saveFileRequests, 0);

    clickRow(dlg, 1, true);
    QQuickWindow *input = nullptr;
    // Finds the rename window by its title among the visible top-level windows. The null in the
    // lambda is cast to QWindow* so that both returns have the same type.
    QTRY_VERIFY((input = qobject_cast<QQuickWindow *>([] {
                     for (QWindow *w : QGuiApplication::topLevelWindows())
                         if (w->title() == QLatin1String("Description:") && w->isVisible())
                             return w;
                     return static_cast<QWindow *>(nullptr);
                 }())) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(input));
    QQuickItem *field = item(QStringLiteral("inputString"), input);
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("Office 900"));
    type(field, QStringLiteral("Lobby 700"));
    // Return may close and delete the window during the press. The QPointer becomes null in that
    // case, and the release is sent only to a window that is still there and visible.
    QPointer<QWindow> inputAlive(input);
    QTest::keyPress(input, Qt::Key_Return);
    if (inputAlive && inputAlive->isVisible())
        QTest::keyRelease(input, Qt::Key_Return);
    QTRY_COMPARE(descriptions(dlg), (QStringList{LongDescription, QStringLiteral("Lobby 700")}));

    clickRow(dlg, 0);
    // With no answer queued in boxAnswers the confirmation does not stop the deletion, as the
    // count falling to one shows; the box's title is still recorded.
    click(item("deleteSelectionButton", dlg));
    QTRY_COMPARE(descriptions(dlg).size(), 1);
    QCOMPARE(m_station->dialogs().boxes.last().title,
             QStringLiteral("Do you really want to delete?"));
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);
    QVERIFY(!m_gui->lotRunning());

    // the list the next start reads holds the change
    closeWindow();
    // Row 0, LongDescription, was deleted, which leaves the renamed row alone in the saved list.
    const QJsonArray stored = storedConfigs(LotModel);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value("desCription").toString(), QStringLiteral("Lobby 700"));
}

void TestLotWindow::networkDatabaseHidesEditing()
{
    QVERIFY(openWindow());
    click(item("designModeButton"));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QVERIFY(item("importButton")->isEnabled());
    QVERIFY(!item("selectDatabaseButton")->isEnabled());
    // Ticking the network box switches the controller at once: import and export go off and the
    // database button comes on.
    click(item("networkCheck"));
    QVERIFY(m_gui->useRemoteConfig());
    QVERIFY(!item("importButton")->isEnabled());
    QVERIFY(!item("exportButton")->isEnabled());
    QVERIFY(item("selectDatabaseButton")->isEnabled());
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QVERIFY(!item("deleteSelectionButton", dlg)->isVisible());
    QVERIFY(!item("renameSelectionButton", dlg)->isVisible());
    QVERIFY(item("programSelectionButton", dlg)->isVisible());
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);
    // a status refresh keeps them disabled
    QMetaObject::invokeMethod(m_win, "updateLed");
    QVERIFY(!item("importButton")->isEnabled());
    click(item("networkCheck"));
    QVERIFY(!m_gui->useRemoteConfig());
    QVERIFY(item("importButton")->isEnabled());
}

// A network database ticked, chosen and unticked leaves the station's own
// list as it was: a rename and the exit write only what the station holds.
// The chosen database is still named after a restart.
void TestLotWindow::networkDatabaseNeverJoinsTheLocalList()
{
    const QString otherModel = QStringLiteral("VQD40W-1400-27");
    const QString remote = QDir::current().filePath(QStringLiteral("shared-database.json"));
    {
        // The inner scope closes the file before the window can read it. The database holds a
        // model the station's list lacks, so that model appearing in models() proves the database
        // is in use.
        QJsonObject onlyRemote = config(QStringLiteral("Network only"));
        onlyRemote.insert(QStringLiteral("type"), otherModel);
        QJsonObject db;
        db.insert(otherModel, QJsonArray{onlyRemote});
        db.insert(LotModel, QJsonArray{config(QStringLiteral("Network 1200"))});
        QFile f(remote);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(db).toJson());
    }
    // Returns the raw bytes of the local list, or empty when it cannot be read, so any rewrite at
    // all shows up in the comparisons.
    const auto localBytes = [] {
        QFile f(QStringLiteral("ConfigurationList.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = localBytes();

    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    click(item("networkCheck"));
    QVERIFY(m_gui->useRemoteConfig());
    // The next open-file dialog answers with the database's path.
    m_station->dialogs().openFileAnswers << remote;
    click(item("selectDatabaseButton"));
    QTRY_COMPARE(item("databaseField")->property("text").toString(), remote);
    QTRY_VERIFY(m_gui->models().contains(otherModel));
    click(item("networkCheck"));
    QVERIFY(!m_gui->useRemoteConfig());
    QVERIFY(!m_gui->models().contains(otherModel));
    // Unticking drops the database's model and must not have written the local list at all.
    QCOMPARE(localBytes(), before);

    // a rename writes the station's list, and nothing else
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg), (QStringList{LongDescription, QStringLiteral("Office 900")}));
    clickRow(dlg, 1, true);
    QQuickWindow *input = nullptr;
    QTRY_VERIFY((input = descriptionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(input));
    type(item(QStringLiteral("inputString"), input), QStringLiteral("Lobby 700"));
    QPointer<QWindow> inputAlive(input);
    QTest::keyPress(input, Qt::Key_Return);
    if (inputAlive && inputAlive->isVisible())
        QTest::keyRelease(input, Qt::Key_Return);
    QTRY_COMPARE(descriptions(dlg), (QStringList{LongDescription, QStringLiteral("Lobby 700")}));
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);

    // The expected bytes are the list as it was, with the lot model's rows replaced by the renamed
    // pair. The comparison is byte for byte against QJsonDocument::toJson, so the station must
    // write the same key order and indentation.
    QJsonObject expected = QJsonDocument::fromJson(before).object();
    expected.insert(LotModel,
                    QJsonArray{config(LongDescription), config(QStringLiteral("Lobby 700"))});
    const QByteArray renamed = QJsonDocument(expected).toJson();
    QCOMPARE(localBytes(), renamed);

    // ticked again at exit: the database is not written into the list
    click(item("networkCheck"));
    QVERIFY(m_gui->useRemoteConfig());
    QTRY_VERIFY(m_gui->models().contains(otherModel));
    // Closing with the box ticked saves the list, and what it saves is still only the station's
    // own rows.
    closeWindow();
    QCOMPARE(localBytes(), renamed);

    // unticked at the next start, the chosen database is still named
    {
        // Set while no window is open, so the next window starts unticked; sync makes the value
        // visible to the window's own settings object.
        tulNUVSettings settings;
        settings.setValue(QStringLiteral("useRemoteConfig"), false);
        settings.sync();
    }
    QVERIFY(openWindow());
    // The database path survives in the settings although the tick is off.
    QCOMPARE(item("databaseField")->property("text").toString(), remote);
    QVERIFY(!item("networkCheck")->property("isToggled").toBool());
    QVERIFY(!m_gui->models().contains(otherModel));
    screenshot(m_win, QStringLiteral("27-network-database-named-after-restart"));
    closeWindow();
    QCOMPARE(localBytes(), renamed);
}

// Import, export and the log folder go through the dialogs in use; the
// chosen locations reach the controller as paths.
void TestLotWindow::filesAndFoldersThroughTheDialogs()
{
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    // The scripted dialogs answer from queues that are filled before each click, and they count
    // every request.
    ScriptedDialogs &dialogs = m_station->dialogs();

    const QString exported = QDir::current().filePath(QStringLiteral("all.ecfg"));
    dialogs.saveFileAnswers << exported;
    click(item("exportButton"));
    QTRY_COMPARE(dialogs.saveFileRequests, 1);
    QTRY_VERIFY(QFile::exists(exported));
    QFile all(exported);
    QVERIFY(all.open(QIODevice::ReadOnly));
    QVERIFY(all.readAll().contains("Office 900"));
    // the export is confirmed as an import is, its text whole in the box
    QTRY_COMPARE(item("successText")->property("text").toString(),
                 QStringLiteral("Exported 3 configurations to ") + exported);
    // The 3 in the text checked above counts every row of the written list, both models together.
    QVERIFY(item("successText")->isVisible());
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("green"));
    screenshot(m_win, QStringLiteral("17-export-confirmed"));

    // NUV_FIXTURES_DIR is joined to the literal at compile time. The fixture adds VQD40W-1400-27,
    // which the wait below looks for.
    dialogs.openFileAnswers << QStringLiteral(NUV_FIXTURES_DIR "/storage/import-two.json");
    click(item("importButton"));
    QTRY_COMPARE(dialogs.openFileRequests, 1);
    QTRY_VERIFY(m_gui->models().contains(QStringLiteral("VQD40W-1400-27")));

    // A folder name with a space, so the path must reach the controller whole.
    const QString logs = QDir::current().filePath(QStringLiteral("line 7 logs"));
    QVERIFY(QDir().mkpath(logs));
    dialogs.directoryAnswers << logs;
    click(item("selectFolderButton"));
    QTRY_COMPARE(dialogs.directoryRequests, 1);
    QTRY_COMPARE(m_gui->dataFolder(), logs);
    QTRY_COMPARE(item("folderField")->property("text").toString(), logs);

    // a cancelled dialog changes nothing
    click(item("selectFolderButton"));
    // No directory answer is queued for this second request, which the comment above counts as
    // cancelled; the folder stays as it was.
    QTRY_COMPARE(dialogs.directoryRequests, 2);
    QCOMPARE(m_gui->dataFolder(), logs);
}

// One driver programmed with the selected configuration, outside a lot.
void TestLotWindow::programWithSelection()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    // nothing selected: nothing programmed
    click(item("programSelectionButton", dlg));
    // Without a selected row, Program leaves the lot values empty.
    QCOMPARE(item("lotCurrentValue")->property("text").toString(), QString());
    // Row 1 is "Office 900", a lot-model row from config(), whose current the panel then shows as
    // 900 mA.
    clickRow(dlg, 1);
    click(item("programSelectionButton", dlg));
    QCOMPARE(item("lotCurrentValue")->property("text").toString(), QStringLiteral("900 mA"));
    // The range text is built from the voltRange "20 to 42" that config() sets.
    QCOMPARE(item("lotRangeValue")->property("text").toString(),
             QStringLiteral("Low(20 to 42) (Vdc)"));
    // The confirmation goes to a scripted box; the simulated driver's oprCurr then reaches 900.
    QTRY_VERIFY_WITH_TIMEOUT(!m_station->dialogs().boxes.isEmpty(), StepTimeout);
    QVERIFY(m_station->dialogs().boxes.last().text.startsWith(
        QLatin1String("Driver Programmed with new output values")));
    QTRY_COMPARE_WITH_TIMEOUT(m_station->sim()->driver().current.oprCurr, quint16(900),
                              StepTimeout);
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);
    QVERIFY(!m_gui->lotRunning());
}

void TestLotWindow::customerColourReachesTheControls_data()
{
    // Each row pairs the colour file's one line with the theme the window should use. Six hex
    // digits without a # gain one, #000000 is kept although it is black, and a line that is no
    // colour falls back to #af1e23.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("theme");
    QTest::newRow("customer colour") << QByteArray("1e5faf\n") << "#1e5faf";
    QTest::newRow("black is a colour too") << QByteArray("#000000\n") << "#000000";
    QTest::newRow("not a colour") << QByteArray("#zzzz\n") << "#af1e23";
}

// The theme colour is set once at start-up and every control reads it.
void TestLotWindow::customerColourReachesTheControls()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, theme);
    // The file lives in the current directory and is removed right after openWindow, before any
    // check can return, so no later test starts with it.
    QFile colours(QStringLiteral("CustomerColors.txt"));
    QVERIFY(colours.open(QIODevice::WriteOnly | QIODevice::Truncate));
    colours.write(line);
    colours.close();
    const bool opened = openWindow();
    colours.remove();
    QVERIFY(opened);
    const QColor want(theme);
    // The window's customColorString must be exactly the expected text, in the # form.
    QCOMPARE(m_win->property("customColorString").toString(), theme);
    QCOMPARE(item("startLotButton")->property("tulButtonColor").value<QColor>(), want);
    QCOMPARE(item("portButton")->property("tulButtonColor").value<QColor>(), want);
    QCOMPARE(item("productionModeButton")->property("tulButtonColor").value<QColor>(), want);
    QCOMPARE(item("sidebarMessage")->property("color").value<QColor>(), want);
    QCOMPARE(item("lotIdValue")->property("color").value<QColor>(), want);
}

void TestLotWindow::badQuantityStartsNothing_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("selectRow");
    QTest::addColumn<QString>("message");
    // 32767 is the largest short, the type lotQty() returns, and 70000 is past it. The last row
    // has a valid quantity but no row chosen, and it gets its own message.
    const QString range = QStringLiteral("Lot Quantity must be a whole number from 1 to 32767.");
    QTest::newRow("zero") << "0" << true << range;
    QTest::newRow("letters") << "abc" << true << range;
    QTest::newRow("beyond the counter") << "70000" << true << range;
    QTest::newRow("no configuration chosen")
        << "3" << false << QStringLiteral("Select a configuration for the lot.");
}

void TestLotWindow::badQuantityStartsNothing()
{
    QFETCH(QString, quantity);
    QFETCH(bool, selectRow);
    QFETCH(QString, message);
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    if (selectRow)
        clickRow(dlg, 0);
    type(item("lotIdField", dlg), QStringLiteral("Q1"));
    type(item("lotQtyField", dlg), quantity);
    click(item("startLotProgrammingButton", dlg));
    // After 50 ms the same selection window must still be open, so nothing was accepted.
    QTest::qWait(50);
    QVERIFY(selectionWindow() == dlg);
    QCOMPARE(item("lotMessage", dlg)->property("text").toString(), message);
    // The refusal is shown in the theme colour, not in red.
    QCOMPARE(item("lotMessage", dlg)->property("color").value<QColor>(),
             m_win->property("customColorString").value<QColor>());
    // The typed quantity stays in the field so it can be corrected.
    QCOMPARE(item("lotQtyField", dlg)->property("text").toString(), quantity);
    QVERIFY(!m_gui->lotRunning());
    // lotQty stays 0, so the controller never took the refused quantity.
    QCOMPARE(m_gui->lotQty(), short(0));
    click(item("cancelSelectionButton", dlg));
    QTRY_VERIFY(selectionWindow() == nullptr);
    QVERIFY(!m_gui->lotRunning());
}

// Presses as a hand does on a button that opens a modal dialog: the release
// comes while the dialog is up, over the dialog, so the window never sees it.
void TestLotWindow::pressWithDialogUp(QQuickItem *it)
{
    QVERIFY(it);
    QVERIFY2(it->isVisible() && it->isEnabled(), qPrintable(it->objectName()));
    QQuickWindow *w = it->window();
    // Presses at the item's centre, mapped to scene coordinates.
    const QPoint p = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    bool released = false;
    ScriptedDialogs &dialogs = m_station->dialogs();
    // The scripted dialogs run whileOpen while a dialog is open. It releases the button there, at
    // (10, 10) on the modal window if there is one, so the item never sees the release.
    dialogs.whileOpen = [&] {
        // the dialog is on top: the hand lets go over it
        QWindow *modal = QGuiApplication::modalWindow();
        QTest::mouseRelease(modal ? modal : w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        released = true;
    };
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    // A dialog that never opens leaves released false after 5 s.
    const bool opened = QTest::qWaitFor([&] { return released; }, 5000);
    // Cleared before the verify: the lambda holds references to this function's locals and must
    // not run after the function returns.
    dialogs.whileOpen = nullptr;
    QVERIFY2(opened, "no dialog opened");
}

void TestLotWindow::enterDesignMode()
{
    // Enters design mode and waits for the driver's model and then for the add button to come on,
    // which callers need before they use design tools.
    click(item("designModeButton"));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(item("addButton")->isEnabled(), StepTimeout);
}

void TestLotWindow::dialogButtonsActOnce_data()
{
    // The database row ticks the network box first, because the database button is enabled only
    // then. The last row's button lives in the selection window, which is opened with row 0
    // selected.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("inSelection");
    QTest::addColumn<bool>("network");
    QTest::newRow("Import Config File") << "importButton" << false << false;
    QTest::newRow("Export Config File") << "exportButton" << false << false;
    QTest::newRow("Select Folder") << "selectFolderButton" << false << false;
    QTest::newRow("Select Database") << "selectDatabaseButton" << false << true;
    QTest::newRow("Select Firmware") << "selectFirmwareButton" << false << false;
    QTest::newRow("Export Selection") << "exportSelectionButton" << true << false;
}

// A button that opened a dialog whose release the window never saw acts
// once: the next click elsewhere does what it should, and nothing else.
void TestLotWindow::dialogButtonsActOnce()
{
    QFETCH(QString, button);
    QFETCH(bool, inSelection);
    QFETCH(bool, network);
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    ScriptedDialogs &dialogs = m_station->dialogs();
    // Sums every kind of request the scripted dialogs record, so one press must raise the sum by
    // exactly one whichever dialog the button opens.
    const auto asked = [&] {
        return dialogs.boxes.size() + dialogs.directoryRequests + dialogs.openFileRequests +
               dialogs.saveFileRequests;
    };
    if (network) {
        click(item("networkCheck"));
        QVERIFY(m_gui->useRemoteConfig());
    }
    QQuickWindow *dlg = nullptr;
    if (inSelection) {
        dlg = openSelection();
        QVERIFY(dlg);
        QTRY_COMPARE(descriptions(dlg).size(), 2);
        clickRow(dlg, 0);
    }
    // The baseline is taken after any network tick and row click, so only the press itself is
    // counted.
    const int before = asked();
    pressWithDialogUp(item(button, dlg));
    QCOMPARE(asked(), before + 1);

    if (inSelection) {
        // another row: it is selected, and no dialog comes back
        clickRow(dlg, 1);
        QCOMPARE(dlg->property("selRow").toInt(), 1);
        click(item("cancelSelectionButton", dlg));
        QTRY_VERIFY(selectionWindow() == nullptr);
    } else {
        // The tick is read first, so the check holds whether the row had switched it on or not.
        const bool remote = m_gui->useRemoteConfig();
        click(item("networkCheck"));
        QCOMPARE(m_gui->useRemoteConfig(), !remote);
    }
    // 100 ms later the sum must still be one above the baseline: the second click opened no
    // dialog.
    QTest::qWait(100);
    QCOMPARE(asked(), before + 1);
}

// Declining the deletion of one row, then choosing another, never brings the
// question back, and nothing is deleted.
void TestLotWindow::declinedDeleteNeverReturns()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    clickRow(dlg, 0);
    ScriptedDialogs &dialogs = m_station->dialogs();
    // Abort queued as the box's answer declines the deletion.
    dialogs.boxAnswers << QMessageBox::Abort;
    pressWithDialogUp(item("deleteSelectionButton", dlg));
    // One question asked. Choosing another row must not bring it back within 100 ms, and both rows
    // stay.
    QCOMPARE(dialogs.boxes.size(), 1);
    clickRow(dlg, 1);
    QTest::qWait(100);
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(descriptions(dlg), (QStringList{LongDescription, QStringLiteral("Office 900")}));
    // the row now selected is the one a confirmed deletion removes
    pressWithDialogUp(item("deleteSelectionButton", dlg));
    // With no answer queued, the second press deletes row 1. The saved list has one row at once,
    // without the window being closed.
    QTRY_COMPARE(descriptions(dlg), QStringList{LongDescription});
    QCOMPARE(storedConfigs(LotModel).size(), 1);
}

// Adding the connected driver puts it in the configuration list, saved at
// once, and never writes into a file imported or exported before.
void TestLotWindow::addedDriverGoesToTheListOnly()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    // The export comes first, so the test can check that the later addition never writes into this
    // file.
    const QString exported = QDir::current().filePath(QStringLiteral("three.ecfg"));
    m_station->dialogs().saveFileAnswers << exported;
    click(item("exportButton"));
    QTRY_VERIFY(QFile::exists(exported));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray exportedBytes = file.readAll();
    file.close();

    // the description window is up when the hand lets go of the button
    QQuickWindow *input = nullptr;
    // Presses addButton as a hand does and sets input to the description window that opened.
    pressIntoDescriptionWindow(item("addButton"), &input);
    QVERIFY(input);
    // over the window, wherever the station's window manager (if any) would put it
    QVERIFY((input->geometry().center() - m_win->geometry().center()).manhattanLength() <= 4);
    type(item(QStringLiteral("inputString"), input), QStringLiteral("Bench 1200"));
    QTest::keyPress(input, Qt::Key_Return);
    QTRY_VERIFY(descriptionWindow() == nullptr);

    // The sidebar confirms the addition, and the saved list must contain it.
    QTRY_COMPARE(item("sidebar")->property("messageText").toString(),
                 QStringLiteral("Driver Config Added to Database"));
    QStringList stored;
    for (const QJsonValue v : storedConfigs(LotModel))
        stored << v.toObject().value("desCription").toString();
    QVERIFY2(stored.contains(QStringLiteral("Bench 1200")), qPrintable(stored.join('|')));
    // The earlier export is byte for byte as it was, and no file named after the description
    // appeared in the current directory.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), exportedBytes);
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("Bench 1200"))));

    // the next press elsewhere is its own, not the add button's again
    click(item("networkCheck"));
    QVERIFY(m_gui->useRemoteConfig());
    // 100 ms after the network click, no description window has come back from the earlier add
    // press.
    QTest::qWait(100);
    QVERIFY(descriptionWindow() == nullptr);
}

// A list that cannot be saved says so in red; the sidebar does not claim the
// addition was saved. Once saved, the box shows how things stand, not the
// import it showed before the failure.
void TestLotWindow::addedDriverNotSavedIsRed()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    // The import comes first, so the box shows "Imported", which must not return once the failure
    // clears.
    m_station->dialogs().openFileAnswers
        << QStringLiteral(NUV_FIXTURES_DIR "/storage/import-two.json");
    click(item("importButton"));
    QTRY_VERIFY(item("successText")->isVisible());
    QVERIFY(item("successText")
                ->property("text")
                .toString()
                .startsWith(QLatin1String("Imported 2 configurations from")));
    // The list's bytes before the failing save, to show below that the disk is unchanged.
    const QByteArray listBefore = [] {
        QFile f(QStringLiteral("ConfigurationList.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    click(item("addButton"));
    QQuickWindow *input = nullptr;
    QTRY_VERIFY((input = descriptionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(input));
    type(item(QStringLiteral("inputString"), input), QStringLiteral("Full disk"));
    // The Return that adds the driver is pressed inside onFullDisk with 512. The lambda reports
    // whether the description window closed within 5 s.
    onFullDisk(512, [&] {
        QTest::keyPress(input, Qt::Key_Return);
        return QTest::qWaitFor([&] { return descriptionWindow() == nullptr; }, 5000);
    });
    QTRY_VERIFY(item("sidebar")
                    ->property("messageText")
                    .toString()
                    .startsWith(QLatin1String("Driver Config NOT saved")));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY2(item("errorText")
                 ->property("text")
                 .toString()
                 .contains(QLatin1String("Configuration list NOT written")),
             qPrintable(item("errorText")->property("text").toString()));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    screenshot(m_win, QStringLiteral("09-driver-added-not-saved"));
    // The failed save left the list on disk exactly as it was.
    QFile f(QStringLiteral("ConfigurationList.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), listBefore);
    f.close();

    // the addition is kept, a reload does not drop it, and once the disk has
    // room it is saved and the red note goes
    click(item("networkCheck"));
    click(item("networkCheck"));
    QVERIFY(!m_gui->useRemoteConfig());
    QStringList stored;
    for (const QJsonValue v : storedConfigs(LotModel))
        stored << v.toObject().value("desCription").toString();
    QVERIFY2(stored.contains(QStringLiteral("Full disk")), qPrintable(stored.join('|')));
    // The red note clears and the success text no longer shows the earlier import.
    QTRY_VERIFY(!item("errorText")->isVisible());
    QVERIFY(item("noteRect")->property("color").value<QColor>() != QColor("red"));
    QVERIFY2(!item("successText")->property("text").toString().contains(QLatin1String("Imported")),
             qPrintable(item("successText")->property("text").toString()));
}

// An import is on disk at once: switching the network database on and off
// keeps it, and so does a station killed right after.
void TestLotWindow::importsSurviveReloadsAndKill()
{
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    m_station->dialogs().openFileAnswers
        << QStringLiteral(NUV_FIXTURES_DIR "/storage/import-two.json");
    click(item("importButton"));
    QTRY_VERIFY(m_gui->models().contains(QStringLiteral("VQD40W-1400-27")));
    QTRY_VERIFY(item("successText")->isVisible());
    QVERIFY2(item("successText")
                 ->property("text")
                 .toString()
                 .startsWith(QLatin1String("Imported 2 configurations from")),
             qPrintable(item("successText")->property("text").toString()));
    screenshot(m_win, QStringLiteral("10-import-reported"));
    // on disk before anything else happens
    QCOMPARE(storedConfigs(QStringLiteral("VQD40W-1400-27")).isEmpty(), false);
    // Ticking twice reloads, and the imported model stays.
    click(item("networkCheck"));
    click(item("networkCheck"));
    QVERIFY(m_gui->models().contains(QStringLiteral("VQD40W-1400-27")));

    // a file that is no list: nothing imported, and the operator is told
    m_station->dialogs().openFileAnswers << QDir::currentPath();
    click(item("importButton"));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY2(item("errorText")
                 ->property("text")
                 .toString()
                 .startsWith(QLatin1String("Nothing imported:")),
             qPrintable(item("errorText")->property("text").toString()));
}

void TestLotWindow::resumeReadsTheDriverThereNow_data()
{
    // Each row chooses whether a new driver is plugged during the pause or the driver that passed
    // stays in the adapter.
    QTest::addColumn<bool>("swapped");
    QTest::newRow("another driver put in during the pause") << true;
    QTest::newRow("the driver that passed left in the adapter") << false;
}

// Resuming answers the pause question and reads whatever is in the adapter:
// a new driver is programmed, the one that passed is not written again.
void TestLotWindow::resumeReadsTheDriverThereNow()
{
    QFETCH(bool, swapped);
    m_station->sim()->setLot(lotOf(3));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    // A lot of 2 with three drivers in the simulator, more than the lot needs.
    startLot(QStringLiteral("S1"), QStringLiteral("2"));
    QVERIFY(waitForRemovalPrompt());
    // One driver is done before the pause.
    QTRY_COMPARE(m_gui->lotQtyDone(), short(1));
    click(item("abortLotButton"));
    QTRY_VERIFY(item("errorText")
                    ->property("text")
                    .toString()
                    .startsWith(QLatin1String("Do you really want to Abort")));
    // Plugged during the pause with no unplug first, so the adapter holds a new driver when the
    // lot resumes.
    if (swapped)
        QVERIFY(m_station->sim()->plugNextLotDriver());
    QTest::qWait(600); // the watch stands still while the question is up
    click(item("startLotButton"));
    QCOMPARE(m_gui->paused(), short(0));
    // The question may be shown in either text item, so both are checked to make sure it has gone.
    const auto questionShown = [&] {
        for (const char *name : {"errorText", "successText"}) {
            QQuickItem *t = item(QLatin1String(name));
            if (t->isVisible() && t->property("text").toString().startsWith(
                                      QLatin1String("Do you really want to Abort")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(!questionShown());
    // A new driver is programmed on resume and completes the lot of 2.
    if (swapped) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
        QCOMPARE(m_gui->lotQtyDone(), short(2));
        QTRY_VERIFY(item("successText")->isVisible());
    } else {
        // The driver that passed is read and left alone: the count stays at 1, and the lot ends
        // only after the next driver.
        QTRY_VERIFY_WITH_TIMEOUT(m_gui->driverSettled(), StepTimeout);
        QTRY_VERIFY(m_gui->reportFile().startsWith(QLatin1String("Please remove driver")));
        QCOMPARE(m_gui->lotQtyDone(), short(1));
        QVERIFY(nextDriver());
        QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
        QCOMPARE(m_gui->lotQtyDone(), short(2));
    }
    // one row per driver, none for the driver left in the adapter
    const QStringList lines = SimStation::logLines(m_gui);
    // Five lines: start, header, the two drivers and the closing line. Driver lines that differ
    // field by field show that the left-in driver was not logged twice.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(2).endsWith(QLatin1String(",Pass")));
    QVERIFY(lines.at(3).endsWith(QLatin1String(",Pass")));
    QVERIFY(lines.at(2).split(',') != lines.at(3).split(','));
}

// A lot waiting for its driver is still a lot: no second one starts over it,
// and the right model carries it on with its configuration shown again.
void TestLotWindow::oneLotAtATime()
{
    DriverProfile other;
    QVERIFY(otherModelDriver(&other));
    // Three drivers for a lot of 2, with the wrong model in the middle, so the third driver
    // carries the lot on after the wrong one.
    m_station->sim()->setLot({SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00417")),
                              other,
                              SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00418"))});
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("O1"), QStringLiteral("2"));
    QVERIFY(nextDriver());
    QTRY_VERIFY_WITH_TIMEOUT(item("errorText")
                                 ->property("text")
                                 .toString()
                                 .startsWith(QLatin1String("Incompatible driver")),
                             StepTimeout);
    QVERIFY(m_gui->lotRunning());
    // While the wrong driver is in, the lot still runs: starting, importing and exporting all stay
    // off.
    QVERIFY(!item("startLotButton")->isEnabled());
    QVERIFY(item("abortLotButton")->isEnabled());
    QVERIFY(!item("importButton")->isEnabled());
    QVERIFY(!item("exportButton")->isEnabled());
    QTRY_COMPARE(item("lotCurrentValue")->property("text").toString(), QString());
    screenshot(m_win, QStringLiteral("11-lot-waits-for-its-model"));

    // the wrong driver out, the right one in: the lot goes on as it was
    m_station->sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_gui->reportFile().startsWith(QLatin1String("Please connect the next")), StepTimeout);
    QVERIFY(m_station->sim()->plugNextLotDriver());
    // The lot's current appears again once the right model is in.
    QTRY_COMPARE_WITH_TIMEOUT(item("lotCurrentValue")->property("text").toString(),
                              QStringLiteral("900 mA"), StepTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QCOMPARE(m_gui->lotQtyDone(), short(2));
    // A lot that ends normally closes with "Completed.", not "Aborted!!".
    QCOMPARE(SimStation::logLines(m_gui).last(),
             QStringLiteral("Lot programming for Lot - O1 of 2 drivers Completed."));
    QTRY_VERIFY(item("startLotButton")->isEnabled());
}

// A driver whose log line and record both fail to reach the disk stops the lot
// before the next driver, in red; once there is room, Start writes the line
// and the lot goes on.
void TestLotWindow::lotStandsWhenNothingCanBeKept()
{
    // barcodes of its own: the records it leaves are no other test's "programmed before"
    m_station->sim()->setLot({SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00701")),
                              SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00702")),
                              SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00703"))});
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    // A lot of 3, so the lot still has a driver to wait for once it stands.
    startLot(QStringLiteral("F1"), QStringLiteral("3"));
    QVERIFY(waitForRemovalPrompt());
    // The first driver is done; unplugging it asks for the second.
    m_station->sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_gui->reportFile().startsWith(QLatin1String("Please connect the next")), StepTimeout);
    // the disk is full from here on: the log is already larger than the limit
    const bool held = onFullDisk(256, [&] {
        if (!m_station->sim()->plugNextLotDriver())
            return false;
        return QTest::qWaitFor(
            [&] { return m_gui->reportFile().startsWith(QLatin1String("Lot paused!!")); },
            StepTimeout);
    });
    QVERIFY2(held, qPrintable(m_gui->reportFile()));
    // The second driver is counted although its log line was held back, so only three lines are on
    // disk.
    QCOMPARE(m_gui->lotQtyDone(), short(2));
    QTRY_VERIFY(item("errorText")->isVisible());
    QVERIFY(
        item("errorText")->property("text").toString().startsWith(QLatin1String("Lot paused!!")));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    QTRY_VERIFY(item("startLotButton")->isEnabled());
    QCOMPARE(SimStation::logLines(m_gui).size(), 3); // start, header, the first driver
    screenshot(m_win, QStringLiteral("12-lot-stands-nothing-kept"));

    // the next driver is not taken while the lot stands
    m_station->sim()->unplug();
    // A third driver plugged while the lot stands is not programmed: after 1 s the count is still
    // 2.
    QVERIFY(m_station->sim()->plugNextLotDriver());
    QTest::qWait(1000);
    QCOMPARE(m_gui->lotQtyDone(), short(2));

    // room again: Start writes the held line and the lot goes on to its end
    click(item("startLotButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QCOMPARE(m_gui->lotQtyDone(), short(3));
    const QStringList lines = SimStation::logLines(m_gui);
    // Six lines: start, header, three drivers and the closing line.
    QCOMPARE(lines.size(), 6);
    for (int i = 2; i < 5; ++i)
        QVERIFY2(lines.at(i).endsWith(QLatin1String(",Pass")), qPrintable(lines.at(i)));
    QCOMPARE(lines.last(), QStringLiteral("Lot programming for Lot - F1 of 3 drivers Completed."));
    QVERIFY2(m_gui->reportFile().contains(
                 QLatin1String("Programming of lot - F1 of quantity 3 is complete!!")),
             qPrintable(m_gui->reportFile()));
}

// A firmware image that does not fit the chip's flash: the operator sees why,
// in red, and the driver is never sent to its bootloader.
void TestLotWindow::firmwareOutsideTheFlashIsRefusedInRed()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    const QString hex = QDir::current().filePath(QStringLiteral("too-big.hex"));
    // An image of 200 * 1024 = 204800 bytes written from 0x08000000. The expected flash ends at
    // 0x0801FFFF, which is 0x08000000 + 128 * 1024 - 1, so 131072 bytes, and the image cannot fit.
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(200 * 1024, 7), 0x08000000));
    ScriptedDialogs &dialogs = m_station->dialogs();
    dialogs.openFileAnswers << hex;
    click(item("selectFirmwareButton"));
    QTRY_COMPARE(dialogs.openFileRequests, 1);
    QQuickItem *upgrade = item("upgradeButton");
    // Choosing a firmware file shows and enables the upgrade button.
    QTRY_VERIFY_WITH_TIMEOUT(upgrade->isVisible() && upgrade->isEnabled(), StepTimeout);
    click(upgrade);
    QQuickItem *err = item("errorText");
    QTRY_VERIFY_WITH_TIMEOUT(err->isVisible(), StepTimeout);
    const QString text = err->property("text").toString();
    QVERIFY2(text.startsWith(QLatin1String("Firmware NOT upgraded: ")) &&
                 text.contains(
                     QLatin1String("does not fit the flash (0x08000000 to 0x0801FFFF, 128 KiB)")),
             qPrintable(text));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    // no "Ready to Program", no jump request: the driver runs on, connected
    QVERIFY(dialogs.boxes.isEmpty());
    // No jump request reached the simulator, it is not in the bootloader, and the connection
    // status is still the one checked.
    QCOMPARE(m_station->sim()->jumpRequests(), 0);
    QVERIFY(!m_station->sim()->inBootloader());
    QCOMPARE(m_gui->constatus(), short(2));
    // The image is removed only on success; a failed check returns before this line.
    QFile::remove(hex);
}

NUV_TEST_MAIN(TestLotWindow)
#include "tst_lotwindow.moc"

void TestLotWindow::scannerBurstStartsTheLot_data()
{
    // The lot must start on the main Return key and on the keypad's Enter alike.
    QTest::addColumn<int>("endKey");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

// A barcode scanner types the lot's name at 5 ms a key, then Tab, the
// quantity and Return: the lot starts with both.
void TestLotWindow::scannerBurstStartsTheLot()
{
    QFETCH(int, endKey);
    m_station->sim()->setLot(lotOf(2));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    // Row 1 is chosen, which hands keyboard focus to the lot's name field.
    clickRow(dlg, 1);
    // the chosen row hands the keys to the lot's name
    QTRY_VERIFY(item("lotIdField", dlg)->hasActiveFocus());
    const QString name = QStringLiteral("LOT-2026-0417");
    // Each character is clicked with a 5 ms delay, as a scanner types; toLatin1 is enough for this
    // ASCII name.
    for (const QChar ch : name)
        QTest::keyClick(dlg, ch.toLatin1(), Qt::NoModifier, 5);
    // Tab moves to the quantity field, and the two digits make it "12".
    QTest::keyClick(dlg, Qt::Key_Tab, Qt::NoModifier, 5);
    QTest::keyClick(dlg, '1', Qt::NoModifier, 5);
    QTest::keyClick(dlg, '2', Qt::NoModifier, 5);
    QCOMPARE(item("lotQtyField", dlg)->property("text").toString(), QStringLiteral("12"));
    screenshot(dlg, QStringLiteral("23-selection-scanned"));
    // The end key may close the window during the press, so the release is sent only to a window
    // that is still there and visible.
    QPointer<QWindow> alive(dlg);
    QTest::keyPress(dlg, Qt::Key(endKey), Qt::NoModifier, 5);
    if (alive && alive->isVisible())
        QTest::keyRelease(dlg, Qt::Key(endKey));
    QTRY_VERIFY(selectionWindow() == nullptr);
    QTRY_VERIFY(m_gui->lotRunning());
    QCOMPARE(m_gui->lotID(), name);
    // The quantity came in whole as 12, not as a single digit.
    QCOMPARE(m_gui->lotQty(), short(12));
    QCOMPARE(item("lotIdValue")->property("text").toString(), name);
    // One Abort click leaves the lot paused; cleanup closes the window with it.
    click(item("abortLotButton"));
}

// Escape leaves the selection with nothing started, whatever was typed; a
// Return with the quantity missing starts nothing and says why.
void TestLotWindow::escapeLeavesTheSelection()
{
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    QQuickWindow *dlg = openSelection();
    QVERIFY(dlg);
    QTRY_COMPARE(descriptions(dlg).size(), 2);
    clickRow(dlg, 0);
    type(item("lotIdField", dlg), QStringLiteral("E1"));
    // Return with the quantity empty is refused, with the range message and the window still open.
    QTest::keyClick(dlg, Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(selectionWindow() == dlg);
    QCOMPARE(item("lotMessage", dlg)->property("text").toString(),
             QStringLiteral("Lot Quantity must be a whole number from 1 to 32767."));
    // the cursor waits in the quantity
    QTRY_VERIFY(item("lotQtyField", dlg)->hasActiveFocus());
    // A digit typed after the refusal lands in the quantity field. Escape then leaves, and lotQty
    // stays 0 although 5 was typed.
    QTest::keyClick(dlg, '5');
    pressKey(dlg, Qt::Key_Escape);
    QTRY_VERIFY(selectionWindow() == nullptr);
    QTest::qWait(100);
    QVERIFY(!m_gui->lotRunning());
    QCOMPARE(m_gui->lotQty(), short(0));
    QVERIFY(item("startLotButton")->isEnabled());
}

// The description window answers Escape (nothing added) and Return (OK); the
// port chooser's Return applies the port shown.
void TestLotWindow::dialogsAnswerEscapeAndReturn()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    enterDesignMode();
    // The row count before the additions, so that exactly one addition can be proved.
    const int stored = storedConfigs(LotModel).size();
    click(item("addButton"));
    QQuickWindow *input = nullptr;
    QTRY_VERIFY((input = descriptionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(input));
    type(item(QStringLiteral("inputString"), input), QStringLiteral("Never added"));
    // Escape closes the description window without adding anything.
    pressKey(input, Qt::Key_Escape);
    QTRY_VERIFY(descriptionWindow() == nullptr);
    QTest::qWait(100);
    // After 100 ms the sidebar still does not claim an addition.
    QVERIFY(item("sidebar")->property("messageText").toString() !=
            QLatin1String("Driver Config Added to Database"));

    click(item("addButton"));
    QTRY_VERIFY((input = descriptionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(input));
    type(item(QStringLiteral("inputString"), input), QStringLiteral("By Return"));
    pressKey(input, Qt::Key_Return);
    QTRY_VERIFY(descriptionWindow() == nullptr);
    QTRY_COMPARE(item("sidebar")->property("messageText").toString(),
                 QStringLiteral("Driver Config Added to Database"));
    // Closing saves the list, and the names are then read from disk.
    closeWindow();
    QStringList names;
    for (const QJsonValue v : storedConfigs(LotModel))
        names << v.toObject().value("desCription").toString();
    // Exactly one more row, the one confirmed by Return.
    QCOMPARE(names.size(), stored + 1);
    QVERIFY(names.contains(QStringLiteral("By Return")));
    QVERIFY(!names.contains(QStringLiteral("Never added")));

    // the printer's port by Return
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    // The port dialog is answered by Return on the main window; the dialog hides and the
    // connection mark comes on.
    SerialPortCatalog::addExtraPort(m_printer->devicePath());
    click(item("selectPrinterPortButton"));
    QObject *ports = findNamed(m_win->contentItem(), QStringLiteral("portsDialog"));
    QVERIFY(ports);
    QTRY_VERIFY(ports->property("opened").toBool());
    QTRY_VERIFY(item("portCombo")->hasActiveFocus());
    QTRY_COMPARE(item("portCombo")->property("currentText").toString(), m_printer->devicePath());
    QTest::keyClick(m_win, Qt::Key_Return);
    QTRY_VERIFY(!ports->property("visible").toBool());
    QTRY_VERIFY(item("printerConnectionMark")->property("checked").toBool());
    SerialPortCatalog::removeExtraPort(m_printer->devicePath());
}

// Creating the design password by keys: Return in the confirmation saves only
// when both entries agree; Escape there leaves without saving.
void TestLotWindow::passwordSavedByReturnWhenEntriesAgree()
{
    QVERIFY(openWindow());
    // passWord with an empty text and false reads back what is stored; empty means no password
    // exists yet.
    QCOMPARE(m_gui->passWord(QString(), false), QString());
    // Return with no field in use is the mode dialog's default, production
    QObject *mode = findNamed(m_win->contentItem(), QStringLiteral("productionDialog"));
    // prodMode is set to false first, so that the Return choosing production shows as a change.
    m_win->setProperty("prodMode", false);
    QTest::keyClick(m_win, Qt::Key_Return);
    QTRY_VERIFY(!mode->property("opened").toBool());
    QVERIFY(m_win->property("prodMode").toBool());
    closeWindow();
    QVERIFY(openWindow());
    // Sends each character to the main window, where it reaches whichever field has focus.
    const auto typeKeys = [this](const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(m_win, ch.toLatin1());
    };
    // Escape in the confirmation leaves, nothing saved
    click(item("createPasswordButton"));
    QTRY_VERIFY(item("passwordField")->hasActiveFocus());
    typeKeys(QStringLiteral("abc"));
    // Return in the first field leads to the confirmation
    QTest::keyClick(m_win, Qt::Key_Return);
    QTRY_VERIFY(item("confirmField")->hasActiveFocus());
    typeKeys(QStringLiteral("abc"));
    // Escape in the confirmation closes the mode dialog without saving, even though both entries
    // are "abc".
    QTest::keyClick(m_win, Qt::Key_Escape);
    mode = findNamed(m_win->contentItem(), QStringLiteral("productionDialog"));
    QTRY_VERIFY(!mode->property("opened").toBool());
    QCOMPARE(m_gui->passWord(QString(), false), QString());
    closeWindow();

    QVERIFY(openWindow());
    click(item("createPasswordButton"));
    QTRY_VERIFY(item("passwordField")->hasActiveFocus());
    typeKeys(QStringLiteral("line7"));
    QTest::keyClick(m_win, Qt::Key_Return);
    QTRY_VERIFY(item("confirmField")->hasActiveFocus());
    // The entries "line7" and "line8" differ, so Return in the confirmation saves nothing and the
    // save button stays.
    typeKeys(QStringLiteral("line8"));
    QTest::keyClick(m_win, Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(m_gui->passWord(QString(), false), QString());
    QVERIFY(item("savePasswordButton")->isVisible());

    // Backspace takes the 8 off the confirmation, and the 7 makes it "line7", equal to the first
    // entry.
    QTest::keyClick(m_win, Qt::Key_Backspace);
    typeKeys(QStringLiteral("7"));
    screenshot(m_win, QStringLiteral("25-password-entries-agree"));
    QTest::keyClick(m_win, Qt::Key_Return);
    QTRY_VERIFY(!m_gui->passWord(QString(), false).isEmpty());
    // The stored value is makeHash of the entry, read as Latin-1, not the entry itself.
    QCOMPARE(m_gui->passWord(QString(), false),
             QString::fromLatin1(m_gui->makeHash(QStringLiteral("line7"))));
    QTRY_VERIFY(!item("savePasswordButton")->isVisible());
    QVERIFY(item("productionModeButton")->isEnabled());
    // nothing stays for the next window
    m_gui->passWord(QString(), true);
    QCOMPARE(m_gui->passWord(QString(), false), QString());
}

// At the smallest size the window allows, in production and in design mode
// after a lot, nothing of the panel covers anything else and nothing leaves
// the window.
void TestLotWindow::smallestWindowOverlapsNothing()
{
    m_station->sim()->setLot(lotOf(1));
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(item("sidebar")->property("modelText").toString(), LotModel,
                              StepTimeout);
    startLot(QStringLiteral("S1"), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(item("metricsDrivers")->property("text").toString(),
                              QStringLiteral("1"), StepTimeout);
    // The window's own minimum size must be at least 640 by 480; the failure message prints the
    // size it found.
    const QSize smallest = m_win->minimumSize();
    QVERIFY2(smallest.width() >= 640 && smallest.height() >= 480,
             qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
    // The resize is waited on and a frame is rendered before any geometry is read.
    m_win->resize(smallest);
    QTRY_COMPARE(m_win->size(), smallest);
    QVERIFY(waitFrame(m_win));

    const QRectF window(0, 0, m_win->width(), m_win->height());
    // Returns an item's rectangle in scene coordinates, or an empty one when the name is not
    // found, which the !isEmpty checks then fail.
    const auto rectOf = [this](const char *name) {
        QQuickItem *it = item(QString::fromLatin1(name));
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    };
    // The panel holds 17 items, and every ordered pair is checked: 17 * 16 = 272 overlap checks in
    // each mode, each pair from both sides.
    const char *const panel[] = {"selectPrinterPortButton",
                                 "retryPrintButton",
                                 "lotDoneValue",
                                 "folderField",
                                 "selectFolderButton",
                                 "databaseField",
                                 "selectDatabaseButton",
                                 "noteRect",
                                 "lotGauge",
                                 "startLotButton",
                                 "abortLotButton",
                                 "importButton",
                                 "exportButton",
                                 "metricsDrivers",
                                 "metricsFirstPass",
                                 "metricsFailures",
                                 "metricsChart"};
    // The sidebar items are checked only for staying inside the window, not for overlap.
    const char *const sidebar[] = {"sidebarIndicatorBox", "portButton", "sidebarModeButton",
                                   "sidebarMessage"};
    for (bool design : {false, true}) {
        if (design) {
            // Design mode is reached through the sidebar's mode button and the mode dialog it
            // opens.
            click(item("sidebarModeButton"));
            QTRY_VERIFY(findNamed(m_win->contentItem(), QStringLiteral("productionDialog"))
                            ->property("opened")
                            .toBool());
            click(item("designModeButton"));
            QTRY_VERIFY(!m_win->property("prodMode").toBool());
            QVERIFY(waitFrame(m_win));
        }
        screenshot(m_win, design ? QStringLiteral("20-smallest-window-design")
                                 : QStringLiteral("19-smallest-window"));
        for (const char *name : sidebar) {
            const QRectF r = rectOf(name);
            QVERIFY2(!r.isEmpty() && window.contains(r), name);
        }
        for (const char *a : panel) {
            const QRectF ra = rectOf(a);
            QVERIFY2(!ra.isEmpty() && window.contains(ra),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(QLatin1String(a))
                                    .arg(ra.x())
                                    .arg(ra.y())
                                    .arg(ra.width())
                                    .arg(ra.height())));
            for (const char *b : panel) {
                // a and b come from the same array, so equal pointers mean the same entry.
                if (a == b)
                    continue;
                const QRectF overlap = ra.intersected(rectOf(b));
                QVERIFY2(overlap.isEmpty(), qPrintable(QStringLiteral("%1 covers %2")
                                                           .arg(QLatin1String(a))
                                                           .arg(QLatin1String(b))));
            }
        }
    }
}

// Before any driver and after a read: the family's caption, each unit with
// its figure, the figures in one column.
void TestLotWindow::sidebarBeforeAnyDriver()
{
    // Unplugged before the window opens, so the sidebar is seen before any driver.
    m_station->sim()->unplug();
    QVERIFY(openWindow());
    click(item("productionModeButton"));
    // 500 ms for the first driver search to start before the text is checked.
    QTest::qWait(500);
    QObject *side = item("sidebar");
    QTRY_COMPARE(side->property("modelText").toString(), QStringLiteral("Searching for Driver"));
    screenshot(m_win, QStringLiteral("21-sidebar-before-any-driver"));
    // morvaType() reports the family the caption below belongs to.
    QCOMPARE(m_gui->morvaType(), QStringLiteral("MV5"));
    QCOMPARE(side->property("voltageCaption").toString(), QStringLiteral("Max Output Voltage:"));
    // hours with their unit, or nothing: never the unit alone
    const QRegularExpression hours(QStringLiteral("^(\\d+ ?: ?\\d+  \\(H : M\\))?$"));
    QVERIFY2(hours.match(side->property("hoursText").toString()).hasMatch(),
             qPrintable(side->property("hoursText").toString()));
    // the figures of both groups start in one column, before a read and after
    const auto left = [this](const char *name) {
        QQuickItem *it = item(QString::fromLatin1(name));
        return it ? it->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    QVERIFY(left("sidebarModelValue") > 0);
    QCOMPARE(left("sidebarCurrentValue"), left("sidebarModelValue"));
    QCOMPARE(left("sidebarPowerCyclesValue"), left("sidebarModelValue"));

    // Replugged, the driver is read; the columns must still line up, and the hours must now be
    // filled in.
    m_station->sim()->replug();
    QTRY_COMPARE_WITH_TIMEOUT(side->property("modelText").toString(), LotModel, StepTimeout);
    QVERIFY(waitFrame(m_win));
    QCOMPARE(left("sidebarCurrentValue"), left("sidebarModelValue"));
    QCOMPARE(left("sidebarPowerCyclesValue"), left("sidebarModelValue"));
    QVERIFY2(hours.match(side->property("hoursText").toString()).hasMatch(),
             qPrintable(side->property("hoursText").toString()));
    QVERIFY(!side->property("hoursText").toString().isEmpty());
    screenshot(m_win, QStringLiteral("22-sidebar-after-a-read"));
}

// A firmware file refused before anything is sent says its own reason only,
// in red, whole in the box.
void TestLotWindow::firmwareRefusalSaysItsOwnReason()
{
    const QString path = QDir::current().filePath(QStringLiteral("not-a-firmware.hex"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Plain text with no Intel HEX record, so the file is refused before anything is sent.
    file.write("MZ this is no Intel HEX file\n");
    file.close();
    QVERIFY(openWindow());
    enterDesignMode();
    m_station->dialogs().openFileAnswers << path;
    click(item("selectFirmwareButton"));
    QTRY_VERIFY_WITH_TIMEOUT(item("upgradeButton")->isEnabled(), StepTimeout);
    click(item("upgradeButton"));
    QQuickItem *err = item("errorText");
    QTRY_VERIFY_WITH_TIMEOUT(err->isVisible(), StepTimeout);
    const QString text = err->property("text").toString();
    QVERIFY2(text.startsWith(QLatin1String("Firmware NOT upgraded: ")), qPrintable(text));
    // The text must end on the file's own reason, with nothing appended after it.
    QVERIFY2(text.endsWith(QLatin1String("refused, no Intel HEX record in it")), qPrintable(text));
    QCOMPARE(item("noteRect")->property("color").value<QColor>(), QColor("red"));
    // The whole reason fits in the box without being cut.
    QVERIFY(!err->property("truncated").toBool());
    screenshot(m_win, QStringLiteral("24-firmware-refused"));
    QFile::remove(path);
}
