#include "appstartup.h"
#include "demosession.h"
#include "demosetup.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "testenvironment.h"
#include "windowactions.h"

#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QtTest>

namespace
{
using namespace WindowActions;

constexpr int StepTimeout = 30000;
const QString DemoModel = QStringLiteral("VQD50W-1200-42");

// The log's driver lines as (barcode, verdict).
QList<QPair<QString, QString>> loggedDrivers(const NUVGUI *gui)
{
    QList<QPair<QString, QString>> out;
    QFile f(gui->logFilePath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() > 3 && cells.at(3) == DemoModel)
            out << qMakePair(cells.at(2), cells.last());
    }
    return out;
}
} // namespace

// `--demo` as a newcomer meets it: the program and its simulator run while
// the README is read, and a lot started minutes later, by clicks, still gets
// its drivers one after another from the demo's operator.
class TestDemoWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lotsCompleteLongAfterTheStart();

private:
    bool openWindow();
    QQuickItem *item(const QString &name, QQuickWindow *w = nullptr);
    void startLot(const QString &id, const QString &qty);

    QScopedPointer<DemoSession> m_demo;
    QScopedPointer<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_win = nullptr;
    NUVGUI *m_gui = nullptr;
};

void TestDemoWindow::initTestCase()
{
    AppStartup::registerQmlTypes();
    // the test's working folder has no list: the demo brings its samples
    QVERIFY(!DemoSetup::hasConfigurationList(QDir::currentPath()));
}

void TestDemoWindow::cleanup()
{
    m_engine.reset();
    m_win = nullptr;
    m_gui = nullptr;
    m_demo.reset(); // the simulator goes with the session
    SerialPortCatalog::setExtraPorts({});
}

bool TestDemoWindow::openWindow()
{
    m_engine.reset(new QQmlApplicationEngine);
    m_win = loadMainWindow(m_engine.data(), &m_gui);
    if (!m_win)
        return false;
    m_demo->follow(m_gui); // as the program wires it
    return showMainWindow(m_win);
}

QQuickItem *TestDemoWindow::item(const QString &name, QQuickWindow *w)
{
    return WindowActions::item(w ? w : m_win, name);
}

void TestDemoWindow::startLot(const QString &id, const QString &qty)
{
    startLotFromSelection(m_win, id, qty);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(m_gui->lotRunning());
}

// Two minutes after the start, nothing done meanwhile, a lot of 5 gets the
// demo's first six drivers (one barcode comes twice and fails as a duplicate)
// and completes; the next lot starts on a driver no lot has seen.
void TestDemoWindow::lotsCompleteLongAfterTheStart()
{
    m_demo.reset(new DemoSession);
    QString error;
    const QString port = m_demo->start(QString(), &error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({port});
    QVERIFY(openWindow());
    click(item(QStringLiteral("productionModeButton")));
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->property("modelText").toString(), DemoModel, StepTimeout);

    // the newcomer reads the README and looks for the buttons: the point of
    // this test is the time that passes, not a condition to wait on
    QTest::qWait(120000);
    QCOMPARE(sidebar->property("modelText").toString(), DemoModel);
    QCOMPARE(sidebar->property("barcodeText").toString(), DemoSetup::barcode(0));
    QVERIFY(!m_gui->lotRunning());

    startLot(QStringLiteral("NEWCOMER"), QStringLiteral("5"));
    QQuickItem *success = item(QStringLiteral("successText"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), 6 * StepTimeout);
    QTRY_VERIFY(success->isVisible());
    QVERIFY2(success->property("text").toString().startsWith(
                 QLatin1String("Programming of lot - NEWCOMER of quantity 5 is complete!!")),
             qPrintable(success->property("text").toString()));
    QCOMPARE(m_gui->lotQtyDone(), short(5));
    const QList<QPair<QString, QString>> first = loggedDrivers(m_gui);
    QCOMPARE(first.size(), 6);
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(first.at(i).first, DemoSetup::barcode(i));
        if (i == 3)
            QVERIFY2(first.at(i).second.contains(QLatin1String("Duplicate")),
                     qPrintable(first.at(i).second));
        else
            QCOMPARE(first.at(i).second, QStringLiteral("Pass"));
    }

    // the last driver of the lot is taken off and a new one put on
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->property("barcodeText").toString(), DemoSetup::barcode(6),
                              StepTimeout);
    QTRY_VERIFY(item(QStringLiteral("startLotButton"))->isEnabled());
    startLot(QStringLiteral("SECOND"), QStringLiteral("2"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_gui->lotRunning(), 3 * StepTimeout);
    QTRY_VERIFY(success->isVisible());
    QVERIFY2(success->property("text").toString().startsWith(
                 QLatin1String("Programming of lot - SECOND of quantity 2 is complete!!")),
             qPrintable(success->property("text").toString()));
    const QList<QPair<QString, QString>> second = loggedDrivers(m_gui);
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(0), qMakePair(DemoSetup::barcode(6), QStringLiteral("Pass")));
    QCOMPARE(second.at(1), qMakePair(DemoSetup::barcode(7), QStringLiteral("Pass")));
}

NUV_TEST_MAIN(TestDemoWindow)
#include "tst_demowindow.moc"
