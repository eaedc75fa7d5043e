#include "appstartup.h"
#include "editorsession.h"
#include "fixturegang.h"
#include "hexwriter.h"
#include "nuvgui.h"
#include "scripteddialogs.h"
#include "serialportcatalog.h"
#include "simlabelprinter.h"
#include "simlauncher.h"
#include "simstation.h"
#include "testenvironment.h"
#include "windowactions.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{
using namespace WindowActions;

constexpr int StepTimeout = 20000;
const QString LotModel = QStringLiteral("VQD50W-1200-42");
// the theme's pass colour: a lamp of this colour says the driver passed
const QColor PassColor(QStringLiteral("#2e9e3e"));

// One model with one configuration: the selection shows it at once.
void writeConfigurationList()
{
    QJsonObject o = SimStation::standardConfig(LotModel);
    o.remove(QStringLiteral("description"));
    o.insert(QStringLiteral("desCription"), QStringLiteral("Office 900"));
    o.insert(QStringLiteral("voltRange"), QStringLiteral("20 to 42"));
    QJsonObject list;
    list.insert(LotModel, QJsonArray{o});
    QFile f(QStringLiteral("ConfigurationList.json"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}

// A driver of the lot model with its own barcode, as a file for nuvsim.
QString driverFile(int i)
{
    const QString name = QStringLiteral("fixture%1.json").arg(i);
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(
        QJsonDocument(
            SimStation::driverWithBarcode(QStringLiteral("VQWB8240500%1").arg(420 + i)).toJson())
            .toJson());
    return QFileInfo(name).absoluteFilePath();
}

QString shortName(const QString &port)
{
    return port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
}
} // namespace

// The window on a station with several programming fixtures, driven as the
// operator drives it: one row per fixture above the notification box.
class TestGangWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lotOverThreeFixtures();
    void fixturePulledOutShowsInRed();
    void failureAtOneFixtureStandsNamed();
    void printerBesideFixturesAndDoneRows();
    void pauseResumeAbortOverFixtures();
    void upgradeActsOnTheShownFixture();
    void editorProgramsTheShownFixture();
    void shortCurvesFollowTheShownFixture();
    void driversAddedAtEveryFixtureAreAllKept();

private:
    bool openWindow(const QStringList &ports, const QString &printer = QString());
    bool startSim(int adapters, const QStringList &extra = {});
    void enterProduction();
    QString noteText();
    QQuickItem *item(const QString &name, QQuickWindow *w = nullptr);
    QString rowText(int row, const QString &part);
    void startLot(const QString &id, const QString &qty);
    // "Add Connected Driver" for the driver the sidebar shows, under `description`.
    void addShownDriver(const QString &description);

    QScopedPointer<SimLauncher> m_sim;
    QScopedPointer<QQmlApplicationEngine> m_engine;
    std::unique_ptr<FixtureGang> m_gang;
    QQuickWindow *m_win = nullptr;
    NUVGUI *m_gui = nullptr;
};

void TestGangWindow::initTestCase()
{
    AppStartup::registerQmlTypes();
}

void TestGangWindow::cleanup()
{
    // as the program ends: the followers before the lead and the window
    AppStartup::setGang(m_win, nullptr);
    m_gang.reset();
    m_engine.reset();
    m_win = nullptr;
    m_gui = nullptr;
    QCoreApplication::processEvents();
    m_sim.reset();
    SerialPortCatalog::setExtraPorts({});
    for (int i = 0; i < 6; ++i)
        QFile::remove(QStringLiteral("fixture%1.json").arg(i));
}

bool TestGangWindow::startSim(int adapters, const QStringList &extra)
{
    writeConfigurationList();
    QStringList args{QStringLiteral("--adapters"), QString::number(adapters),
                     QStringLiteral("--exit-with-parent")};
    for (int i = 0; i < adapters; ++i)
        args << QStringLiteral("--driver") << driverFile(i);
    m_sim.reset(new SimLauncher(args + extra));
    if (!m_sim->ok())
        qWarning().noquote() << m_sim->error();
    return m_sim->ok() && m_sim->ports().size() == adapters;
}

void TestGangWindow::enterProduction()
{
    click(item(QStringLiteral("productionModeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("sidebar"))->property("modelText").toString(),
                              LotModel, StepTimeout);
}

// What the notification box shows, whichever of its texts is up.
QString TestGangWindow::noteText()
{
    for (const char *name : {"errorText", "successText"}) {
        QQuickItem *t = item(QString::fromLatin1(name));
        if (t && t->isVisible())
            return t->property("text").toString();
    }
    return QString();
}

// As the program starts with --port given once per fixture.
bool TestGangWindow::openWindow(const QStringList &ports, const QString &printer)
{
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts(ports);
    m_engine.reset(new QQmlApplicationEngine);
    m_win = loadMainWindow(m_engine.data(), &m_gui);
    if (!m_win)
        return false;
    m_gang = AppStartup::startGang(m_win, m_gui, AppStartup::fixturePorts(ports, {}, printer));
    AppStartup::openPrinter(m_win, printer);
    return m_gang && showMainWindow(m_win);
}

QQuickItem *TestGangWindow::item(const QString &name, QQuickWindow *w)
{
    return WindowActions::item(w ? w : m_win, name);
}

// What row `row` shows: its port, barcode or verdict; "" without the row.
QString TestGangWindow::rowText(int row, const QString &part)
{
    // quietly none past the last fixture
    auto *r = qobject_cast<QQuickItem *>(
        findNamed(m_win->contentItem(), QStringLiteral("fixtureRow%1").arg(row)));
    QObject *text = r && r->isVisible() ? findNamed(r, part) : nullptr;
    return text ? text->property("text").toString() : QString();
}

void TestGangWindow::startLot(const QString &id, const QString &qty)
{
    startLotFromSelection(m_win, id, qty);
}

// Three adapters, a driver on each: the rows show the three ports, the lot of
// three started by clicks passes on all three fixtures and completes.
void TestGangWindow::lotOverThreeFixtures()
{
    writeConfigurationList();
    QStringList args{QStringLiteral("--adapters"), QStringLiteral("3"),
                     QStringLiteral("--exit-with-parent")};
    for (int i = 0; i < 3; ++i) {
        const QString file = driverFile(i);
        QVERIFY(!file.isEmpty());
        args << QStringLiteral("--driver") << file;
    }
    m_sim.reset(new SimLauncher(args));
    QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
    const QStringList ports = m_sim->ports();
    QCOMPARE(ports.size(), 3);
    QVERIFY(openWindow(ports));
    click(item(QStringLiteral("productionModeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("sidebar"))->property("modelText").toString(),
                              LotModel, StepTimeout);

    // one row a fixture, above the notification box, before any lot
    QQuickItem *rowsView = item(QStringLiteral("fixtureRows"));
    QVERIFY(rowsView && rowsView->isVisible());
    QQuickItem *note = item(QStringLiteral("noteRect"));
    QVERIFY(rowsView->mapToScene(QPointF(0, rowsView->height())).y() <=
            note->mapToScene(QPointF(0, 0)).y());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rowText(i, QStringLiteral("fixturePort")), shortName(ports.at(i)));
    QCOMPARE(rowText(3, QStringLiteral("fixturePort")), QString());

    startLot(QStringLiteral("G1"), QStringLiteral("3"));
    QVERIFY(m_gui->lotRunning());
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(rowText(i, QStringLiteral("fixtureVerdict")),
                                  QStringLiteral("Pass"), 3 * StepTimeout);
        QCOMPARE(rowText(i, QStringLiteral("fixtureBarcode")),
                 QStringLiteral("VQWB8240500%1").arg(420 + i));
        QQuickItem *lamp = qobject_cast<QQuickItem *>(
            findNamed(item(QStringLiteral("fixtureRow%1").arg(i)), QStringLiteral("fixtureLamp")));
        QVERIFY(lamp);
        QCOMPARE(lamp->property("color").value<QColor>(), PassColor);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), StepTimeout);
    QCOMPARE(item(QStringLiteral("lotDoneValue"))->property("text").toString(),
             QStringLiteral("3 of 3"));
    QQuickItem *success = item(QStringLiteral("successText"));
    QTRY_VERIFY(success->isVisible());
    QVERIFY2(success->property("text").toString().startsWith(
                 QLatin1String("Programming of lot - G1 of quantity 3 is complete!!")),
             qPrintable(success->property("text").toString()));
    screenshot(m_win, QStringLiteral("13-lot-three-fixtures"));

    // one production log for the lot: a pass line per driver
    const QStringList lines = SimStation::logLines(m_gui);
    for (int i = 0; i < 3; ++i) {
        const QStringList line = lines.filter(QStringLiteral("VQWB8240500%1").arg(420 + i));
        QCOMPARE(line.size(), 1);
        QVERIFY2(line.first().endsWith(QLatin1String(",Pass")), qPrintable(line.first()));
    }
    // the line figures count the lot's drivers on every fixture
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("metricsDrivers"))->property("text").toString(),
                              QStringLiteral("3"), 5000);
    QCOMPARE(item(QStringLiteral("metricsFirstPass"))->property("text").toString(),
             QStringLiteral("100 % (3 of 3)"));
}

// An adapter pulled out while the lot runs: its row says so in red, the
// others go on; put back, it is a fixture again.
void TestGangWindow::fixturePulledOutShowsInRed()
{
    writeConfigurationList();
    QTemporaryDir links;
    QStringList args{QStringLiteral("--adapters"), QStringLiteral("2"),
                     QStringLiteral("--exit-with-parent"), QStringLiteral("--link-dir"),
                     links.path()};
    for (int i = 0; i < 2; ++i)
        args << QStringLiteral("--driver") << driverFile(i);
    m_sim.reset(new SimLauncher(args));
    QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
    QVERIFY(openWindow(m_sim->ports()));
    click(item(QStringLiteral("productionModeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("sidebar"))->property("modelText").toString(),
                              LotModel, StepTimeout);
    // "Select Port Manually" leaves each fixture on its own port, and says so
    const QString leadPort = m_gui->lastKnownPort();
    click(item(QStringLiteral("portButton")));
    QTest::qWait(200);
    QVERIFY(!findNamed(m_win->contentItem(), QStringLiteral("portsDialog"))
                 ->property("opened")
                 .toBool());
    QCOMPARE(
        item(QStringLiteral("sidebarMessage"))->property("text").toString(),
        QStringLiteral("Port not changed: each fixture keeps the port it was started on (%1, %2)")
            .arg(QFileInfo(m_sim->ports().at(0)).fileName(),
                 QFileInfo(m_sim->ports().at(1)).fileName()));
    QCOMPARE(m_gui->lastKnownPort(), leadPort);
    QVERIFY(m_gui->manPortSelection());
    // a long port name breaks within the connection box
    QQuickItem *title = item(QStringLiteral("indicatorTitle"));
    QQuickItem *box = item(QStringLiteral("sidebarIndicatorBox"));
    QVERIFY(title->property("lineCount").toInt() > 1);
    QVERIFY(title->property("contentWidth").toReal() <= title->width() + 0.5);
    QVERIFY(box->mapRectToScene(QRectF(0, 0, box->width(), box->height()))
                .contains(title->mapRectToScene(QRectF(0, 0, title->width(), title->height()))));
    screenshot(m_win, QStringLiteral("18-fixtures-port-kept"));
    startLot(QStringLiteral("G2"), QStringLiteral("5"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"),
                              3 * StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"),
                              3 * StepTimeout);

    QCOMPARE(m_sim->console("pull 2"), QStringLiteral("OK pulled"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureVerdict")),
                              QStringLiteral("Adapter gone"), StepTimeout);
    auto *verdict = qobject_cast<QQuickItem *>(
        findNamed(item(QStringLiteral("fixtureRow1")), QStringLiteral("fixtureVerdict")));
    QVERIFY(verdict);
    // the theme's fail colour
    QCOMPARE(verdict->property("color").value<QColor>(), QColor(QStringLiteral("#d0202a")));
    // the other fixture and the lot stand as they were
    QCOMPARE(rowText(0, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"));
    QVERIFY(m_gui->lotRunning());
    screenshot(m_win, QStringLiteral("14-fixture-adapter-gone"));

    QVERIFY(m_sim->console("return 2").startsWith(QLatin1String("OK returned")));
    QTRY_VERIFY_WITH_TIMEOUT(
        rowText(1, QStringLiteral("fixtureVerdict")) != QLatin1String("Adapter gone"), StepTimeout);
    QVERIFY(m_gang->fixtures().at(1).toMap().value(QStringLiteral("present")).toBool());
}

// A read check failed at fixture 2: the box names the fixture and keeps the
// failure in red while fixture 1 passes a new driver after it; a click on a
// row shows that fixture's driver in the sidebar, the row marked.
void TestGangWindow::failureAtOneFixtureStandsNamed()
{
    QVERIFY(startSim(2, {QStringLiteral("--fault"), QStringLiteral("keep:field=oprCurr@2")}));
    const QStringList ports = m_sim->ports();
    QVERIFY(openWindow(ports));
    enterProduction();
    startLot(QStringLiteral("G3"), QStringLiteral("5"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"),
                              3 * StepTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureVerdict")).startsWith("Fail"),
                             3 * StepTimeout);
    const QString failed =
        QStringLiteral("Fixture 2: Programming Error, read check failed!! \nPlease remove driver "
                       "and wait for prompt to connect the next driver.");
    QTRY_COMPARE(noteText(), failed);
    QCOMPARE(item(QStringLiteral("noteRect"))->property("color").value<QColor>(), QColor("red"));

    // fixture 1's driver swapped for a new one, which passes after the failure
    QSignalSpy settled(m_gang.get(), &FixtureGang::driverSettled);
    QVERIFY(m_sim->console("unplug 1").startsWith("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0, QStringLiteral("fixtureBarcode")), QString(), StepTimeout);
    QVERIFY(m_sim->console("replug 1 " + driverFile(4).toUtf8()).startsWith("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 3 * StepTimeout);
    QCOMPARE(settled.at(0).at(0).toInt(), 0);
    QTRY_COMPARE(rowText(0, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"));
    QCOMPARE(rowText(0, QStringLiteral("fixtureBarcode")), QStringLiteral("VQWB8240500424"));
    QCOMPARE(noteText(), failed);
    QCOMPARE(item(QStringLiteral("noteRect"))->property("color").value<QColor>(), QColor("red"));
    screenshot(m_win, QStringLiteral("30-fixture-failure-stands"));

    // the sidebar follows the row clicked
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QCOMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500424"));
    auto shown = [this](int row) {
        auto *mark = qobject_cast<QQuickItem *>(findNamed(
            item(QStringLiteral("fixtureRow%1").arg(row)), QStringLiteral("fixtureShown")));
        return mark && mark->isVisible();
    };
    QVERIFY(shown(0));
    QVERIFY(!shown(1));
    click(item(QStringLiteral("fixtureRow1")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500421"));
    QVERIFY(shown(1));
    QVERIFY(!shown(0));
    // the connection lamp is fixture 2's
    const QString lampTitle = item(QStringLiteral("indicatorTitle"))->property("text").toString();
    QVERIFY2(lampTitle.endsWith(ports.at(1)), qPrintable(lampTitle));
    screenshot(m_win, QStringLiteral("31-fixture-2-in-the-sidebar"));
    click(item(QStringLiteral("fixtureRow0")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500424"));
    QVERIFY(shown(0));
}

// A label printer on a serial port beside three fixtures: not a fixture, and
// it prints the label of each driver that passes, whichever fixture it was
// on. Once the lot has completed the fixture left over says "Done", and a
// driver taken out leaves no barcode behind.
void TestGangWindow::printerBesideFixturesAndDoneRows()
{
    SimLabelPrinter printer;
    QVERIFY(printer.start());
    QVERIFY(startSim(3));
    const QStringList ports = m_sim->ports();
    QVERIFY(openWindow(ports + QStringList{printer.devicePath()}, printer.devicePath()));
    QCOMPARE(m_gang->count(), 3);
    enterProduction();
    QTRY_VERIFY(item(QStringLiteral("printerConnectionMark"))->property("checked").toBool());
    QCOMPARE(rowText(3, QStringLiteral("fixturePort")), QString());

    startLot(QStringLiteral("G4"), QStringLiteral("2"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), 3 * StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(printer.labels().size(), 2, StepTimeout);
    // the lot's end is the lot's, named after no fixture, after the labels too
    QTRY_VERIFY2(
        noteText().startsWith(QLatin1String("Programming of lot - G4 of quantity 2 is complete!!")),
        qPrintable(noteText()));
    QStringList states;
    for (int i = 0; i < 3; ++i)
        states << rowText(i, QStringLiteral("fixtureVerdict"));
    QTRY_COMPARE(states.count(QStringLiteral("Pass")), 2);
    QVERIFY2(!states.contains(QStringLiteral("Waiting")), qPrintable(states.join(", ")));
    const int left = states.indexOf(QStringLiteral("Done"));
    QVERIFY2(left >= 0, qPrintable(states.join(", ")));
    screenshot(m_win, QStringLiteral("32-fixtures-lot-done"));

    // a passed driver taken out: its barcode goes from the row
    const int passed = states.indexOf(QStringLiteral("Pass"));
    QVERIFY(!rowText(passed, QStringLiteral("fixtureBarcode")).isEmpty());
    QVERIFY(
        m_sim->console(QByteArray("unplug ") + QByteArray::number(passed + 1)).startsWith("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(passed, QStringLiteral("fixtureVerdict")),
                              QStringLiteral("No driver"), StepTimeout);
    QCOMPARE(rowText(passed, QStringLiteral("fixtureBarcode")), QString());
    QCOMPARE(printer.labels().size(), 2);
}

// Pause, resume and abort by clicks hold, release and end the lot on every
// fixture: a driver put in at fixture 2 while the lead asks whether to abort
// waits for the resume; the abort ends the lot once.
void TestGangWindow::pauseResumeAbortOverFixtures()
{
    QVERIFY(startSim(2));
    QVERIFY(openWindow(m_sim->ports()));
    enterProduction();
    startLot(QStringLiteral("G5"), QStringLiteral("5"));
    for (int i = 0; i < 2; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(rowText(i, QStringLiteral("fixtureVerdict")),
                                  QStringLiteral("Pass"), 3 * StepTimeout);
    QCOMPARE(m_gui->lotQtyDone(), 2);

    click(item(QStringLiteral("abortLotButton")));
    QTRY_VERIFY2(noteText().startsWith(QLatin1String("Do you really want to Abort")),
                 qPrintable(noteText()));
    // fixture 2's driver swapped while the question is up
    QVERIFY(m_sim->console("unplug 2").startsWith("OK"));
    QTest::qWait(500);
    QVERIFY(m_sim->console("replug 2 " + driverFile(3).toUtf8()).startsWith("OK"));
    // the question is the lot's: named after no fixture, whatever came meanwhile
    QTest::qWait(3000);
    QVERIFY2(noteText().startsWith(QLatin1String("Do you really want to Abort")),
             qPrintable(noteText()));
    // read perhaps, but not written while the lot is paused
    QCOMPARE(m_gui->lotQtyDone(), 2);
    QCOMPARE(SimStation::logLines(m_gui).filter(QStringLiteral("VQWB8240500423")).size(), 0);
    QVERIFY2(rowText(1, QStringLiteral("fixtureVerdict")) != QLatin1String("Pass") ||
                 rowText(1, QStringLiteral("fixtureBarcode")) != QLatin1String("VQWB8240500423"),
             qPrintable(m_sim->console("log 2")));
    screenshot(m_win, QStringLiteral("33-fixtures-paused"));

    click(item(QStringLiteral("startLotButton")));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureVerdict")), QStringLiteral("Pass"),
                              3 * StepTimeout);
    QCOMPARE(rowText(1, QStringLiteral("fixtureBarcode")), QStringLiteral("VQWB8240500423"));
    QTRY_COMPARE(m_gui->lotQtyDone(), 3);

    click(item(QStringLiteral("abortLotButton")));
    QTRY_VERIFY2(noteText().startsWith(QLatin1String("Do you really want to Abort")),
                 qPrintable(noteText()));
    click(item(QStringLiteral("abortLotButton")));
    QTRY_VERIFY(!m_gui->lotRunning());
    QTRY_COMPARE(noteText(), QStringLiteral("Lot programming for Lot - G5 of 5 drivers Aborted!!"));
    screenshot(m_win, QStringLiteral("34-fixtures-aborted"));
    // the lot ends once, on every fixture: nothing more is counted or logged
    const QStringList lines = SimStation::logLines(m_gui);
    QCOMPARE(lines.filter(QStringLiteral("Aborted!!")).size(), 1);
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral(",Pass$"))).size() == 3,
             qPrintable(lines.join(QLatin1Char('\n'))));
    QTest::qWait(1000);
    QCOMPARE(m_gui->lotQtyDone(), 3);
    QCOMPARE(SimStation::logLines(m_gui).size(), lines.size());

    // after the abort every fixture goes on watching: a new driver at the
    // second fixture, then at the first, is read and shown; a click on a row
    // shows its fixture's driver in the sidebar, whatever the fixture shown
    // before, and whether its read has ended (the second) or not (the first)
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    for (int fixture : {2, 1}) {
        const int i = fixture - 1;
        const QByteArray n = QByteArray::number(fixture);
        const QString barcode = QStringLiteral("VQWB8240500%1").arg(423 + fixture);
        // the row stays the same item while its fixture changes: a press on
        // it is never lost to a row made anew under the pointer
        const QPointer<QQuickItem> row = item(QStringLiteral("fixtureRow%1").arg(i));
        QVERIFY(m_sim->console("unplug " + n).startsWith("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(rowText(i, QStringLiteral("fixtureBarcode")), QString(),
                                  StepTimeout);
        QVERIFY(m_sim->console("replug " + n + ' ' + driverFile(3 + fixture).toUtf8())
                    .startsWith("OK"));
        if (fixture == 1)
            click(item(QStringLiteral("fixtureRow%1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(rowText(i, QStringLiteral("fixtureBarcode")), barcode,
                                  StepTimeout);
        if (fixture == 2)
            click(item(QStringLiteral("fixtureRow%1").arg(i)));
        QTRY_COMPARE(sidebar->property("barcodeText").toString(), barcode);
        QVERIFY(row && row == item(QStringLiteral("fixtureRow%1").arg(i)));
    }
    // no lot runs: nothing waits
    for (int i = 0; i < 2; ++i)
        QTRY_COMPARE(rowText(i, QStringLiteral("fixtureVerdict")), QStringLiteral("Ready"));
    // and back and forth, each row showing its own driver
    for (int fixture : {2, 1}) {
        click(item(QStringLiteral("fixtureRow%1").arg(fixture - 1)));
        QTRY_COMPARE(sidebar->property("barcodeText").toString(),
                     QStringLiteral("VQWB8240500%1").arg(423 + fixture));
    }
    screenshot(m_win, QStringLiteral("35-fixture-1-shown-after-abort"));
    QCOMPARE(SimStation::logLines(m_gui).size(), lines.size());
}

// "Upgrade Unit Firmware" upgrades the unit of the fixture the sidebar shows,
// and no other.
void TestGangWindow::upgradeActsOnTheShownFixture()
{
    ScriptedDialogs dialogs;
    const QString hex = QDir::current().filePath(QStringLiteral("gang-fw.hex"));
    HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 7), 0x08000000);
    QVERIFY(startSim(2));
    QVERIFY(openWindow(m_sim->ports()));
    click(item(QStringLiteral("designModeButton")));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("sidebar"))->property("modelText").toString(),
                              LotModel, StepTimeout);
    click(item(QStringLiteral("fixtureRow1")));
    QTRY_COMPARE(item(QStringLiteral("sidebar"))->property("barcodeText").toString(),
                 QStringLiteral("VQWB8240500421"));
    dialogs.openFileAnswers << hex;
    click(item(QStringLiteral("selectFirmwareButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("upgradeButton"))->isEnabled(), StepTimeout);
    click(item(QStringLiteral("upgradeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.boxes.size() >= 2, 3 * StepTimeout);
    QCOMPARE(dialogs.boxes.at(1).title, QStringLiteral("Programming Results"));
    QVERIFY2(dialogs.boxes.at(1).text.trimmed() == QLatin1String("Passed!"),
             qPrintable(dialogs.boxes.at(1).informativeText));
    QVERIFY2(m_sim->console("status 2").contains(QLatin1String("jumps=1")),
             qPrintable(m_sim->console("status 2")));
    QVERIFY2(m_sim->console("status 1").contains(QLatin1String("jumps=0")),
             qPrintable(m_sim->console("status 1")));
    QFile::remove(hex);
}

// The program editor offers the short curve list for the board of the driver
// the sidebar shows: a revision B board at the second fixture, not at the first.
// The program editor opened with fixture 2 shown writes fixture 2's driver,
// and fixture 1's driver is left as it was.
void TestGangWindow::editorProgramsTheShownFixture()
{
    ScriptedDialogs dialogs;
    QVERIFY(startSim(2));
    QVERIFY(openWindow(m_sim->ports()));
    click(item(QStringLiteral("designModeButton")));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->property("modelText").toString(), LotModel, StepTimeout);
    const QString before = sidebar->property("currentText").toString();
    click(item(QStringLiteral("fixtureRow1")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500421"));
    QTRY_COMPARE(sidebar->property("currentText").toString(), before);

    // usable once the shown driver's read has ended
    auto *modify = sidebar->property("modifyButton").value<QQuickItem *>();
    QTRY_VERIFY_WITH_TIMEOUT(modify && modify->isEnabled(), StepTimeout);
    click(modify);
    QQuickWindow *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = visibleWindow(QStringLiteral("trimDialog"))) != nullptr,
                             StepTimeout);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QVERIFY(EditorSession::typeInto(item(QStringLiteral("currentSpin"), editor),
                                    QStringLiteral("1000")));
    QQuickItem *program = item(QStringLiteral("programButton"), editor);
    QTRY_VERIFY(program->isEnabled());
    QVERIFY(EditorSession::click(program));
    QTRY_VERIFY(visibleWindow(QStringLiteral("trimDialog")) == nullptr);

    // written at fixture 2, read back and shown
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->property("currentText").toString(),
                              QStringLiteral("1000 mA"), StepTimeout);
    QVERIFY2(m_sim->console("log 2").contains(QLatin1String("WRITECURRENT")),
             qPrintable(m_sim->console("log 2")));
    QVERIFY2(!m_sim->console("log 1").contains(QLatin1String("WRITE")),
             qPrintable(m_sim->console("log 1")));
    // fixture 1's driver, shown again, as it was
    click(item(QStringLiteral("fixtureRow0")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500420"));
    QTRY_COMPARE(sidebar->property("currentText").toString(), before);
}

void TestGangWindow::shortCurvesFollowTheShownFixture()
{
    writeConfigurationList();
    DriverProfile revB = SimStation::driverWithBarcode(QStringLiteral("VQWB62524A12345"));
    revB.firmware = QStringLiteral("MV5_1.3.0");
    QFile f(QStringLiteral("fixture5.json"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(revB.toJson()).toJson());
    f.close();
    m_sim.reset(new SimLauncher({QStringLiteral("--adapters"), QStringLiteral("2"),
                                 QStringLiteral("--exit-with-parent"), QStringLiteral("--driver"),
                                 driverFile(0), QStringLiteral("--driver"),
                                 QFileInfo(f).absoluteFilePath()}));
    QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
    QVERIFY(openWindow(m_sim->ports()));
    click(item(QStringLiteral("designModeButton")));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->property("barcodeText").toString(),
                              QStringLiteral("VQWB8240500420"), StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureBarcode")),
                              QStringLiteral("VQWB62524A12345"), StepTimeout);
    QVERIFY(!m_win->property("shortCurveList").toBool());
    for (int round = 0; round < 2; ++round) {
        click(item(QStringLiteral("fixtureRow1")));
        QTRY_COMPARE(sidebar->property("barcodeText").toString(),
                     QStringLiteral("VQWB62524A12345"));
        QVERIFY(m_win->property("shortCurveList").toBool());
        click(item(QStringLiteral("fixtureRow0")));
        QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500420"));
        QVERIFY(!m_win->property("shortCurveList").toBool());
    }
}

void TestGangWindow::addShownDriver(const QString &description)
{
    QQuickWindow *input = nullptr;
    pressIntoDescriptionWindow(item(QStringLiteral("addButton")), &input);
    QVERIFY(input);
    type(item(QStringLiteral("inputString"), input), description);
    QTest::keyPress(input, Qt::Key_Return);
    QTRY_VERIFY(descriptionWindow() == nullptr);
}

// The station has one configuration list, whichever fixture's driver is
// added to it: a driver added at fixture 2 is offered at once and is still
// there after one is added at fixture 1, in the file and in the selection.
void TestGangWindow::driversAddedAtEveryFixtureAreAllKept()
{
    writeConfigurationList();
    QVERIFY(startSim(2));
    QVERIFY(openWindow(m_sim->ports()));
    click(item(QStringLiteral("designModeButton")));
    QTRY_VERIFY(!m_win->property("prodMode").toBool());
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(1, QStringLiteral("fixtureBarcode")),
                              QStringLiteral("VQWB8240500421"), StepTimeout);
    const auto descriptions = [](const QJsonArray &configs) {
        QStringList out;
        for (const QJsonValue v : configs)
            out << v.toObject().value(QStringLiteral("desCription")).toString();
        return out;
    };
    const auto stored = [&descriptions] {
        QFile f(QStringLiteral("ConfigurationList.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        return descriptions(
            QJsonDocument::fromJson(f.readAll()).object().value(LotModel).toArray());
    };

    click(item(QStringLiteral("fixtureRow1")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500421"));
    addShownDriver(QStringLiteral("Bench at fixture 2"));
    QTRY_COMPARE(sidebar->property("messageText").toString(),
                 QStringLiteral("Driver Config Added to Database"));
    QVERIFY2(stored().contains(QStringLiteral("Bench at fixture 2")),
             qPrintable(stored().join('|')));
    // offered where the configurations are chosen
    QTRY_VERIFY2(descriptions(m_gui->jsonstring()).contains(QStringLiteral("Bench at fixture 2")),
                 qPrintable(descriptions(m_gui->jsonstring()).join('|')));

    click(item(QStringLiteral("fixtureRow0")));
    QTRY_COMPARE(sidebar->property("barcodeText").toString(), QStringLiteral("VQWB8240500420"));
    addShownDriver(QStringLiteral("Bench at fixture 1"));
    QTRY_COMPARE(sidebar->property("messageText").toString(),
                 QStringLiteral("Driver Config Added to Database"));
    const QStringList kept = stored();
    QVERIFY2(kept.contains(QStringLiteral("Bench at fixture 1")) &&
                 kept.contains(QStringLiteral("Bench at fixture 2")) &&
                 kept.contains(QStringLiteral("Office 900")),
             qPrintable(kept.join('|')));
    QCOMPARE(kept.size(), 3);
}

NUV_TEST_MAIN(TestGangWindow)
#include "tst_gangwindow.moc"
