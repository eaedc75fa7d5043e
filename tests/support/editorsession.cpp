/*
 * Drives the application's real QML main window on a SimStation of one simulated driver, and only
 * through the mouse and key events an operator could make. start() must come first. It places the
 * dimmer database, loads the main QML, answers the mode dialog with design mode and waits until
 * the sidebar shows a read driver. openEditor() relies on that sidebar. The static helpers share
 * one rule: they settle a window's frame and refuse hidden or disabled items, and waitFor() pumps
 * the event loop so each wait also lets the application run.
 */
#include "editorsession.h"

#include "appstartup.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

EditorSession::EditorSession(const DriverProfile &driver) : m_station({driver}) {}

// Closes the editor window only if it still exists, since the QPointer reads null once the window
// is gone, and then destroys the engine right after.
EditorSession::~EditorSession()
{
    if (m_editor)
        m_editor->close();
    m_engine.reset();
}

// NUV_FIXTURES_DIR is joined to the literal at compile time, so it must itself be a string
// literal; the name is appended unchecked.
QString EditorSession::fixture(const QString &name)
{
    return QStringLiteral(NUV_FIXTURES_DIR "/editor/") + name;
}

// On a load failure this only prints a warning, and the caller gets p as load() left it, with no
// failure flag.
DriverProfile EditorSession::fixtureDriver(const QString &name)
{
    DriverProfile p;
    QString error;
    if (!DriverProfile::load(fixture(name), &p, &error))
        qWarning("cannot load driver %s: %s", qPrintable(name), qPrintable(error));
    return p;
}

// The condition is checked before the clock, then qWait sleeps 20 ms while processing events. A
// condition already true costs nothing; with ms = 0, a false condition still gets one 20 ms wait
// and a second check before false comes back.
bool EditorSession::waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QQuickWindow *EditorSession::mainWindow() const
{
    // Null when start() has not set m_root or when the root object is not a window.
    return qobject_cast<QQuickWindow *>(m_root);
}

QObject *EditorSession::sidebar() const
{
    return m_root ? m_root->findChild<QObject *>(QStringLiteral("sidebar")) : nullptr;
}

QQuickItem *EditorSession::mainItem(const char *name) const
{
    return m_root ? m_root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

QQuickItem *EditorSession::editorItem(const char *name) const
{
    return m_editor ? m_editor->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

bool EditorSession::start(QString *error)
{
    // Stores the reason when the caller asked for one and yields false, so each step below can
    // return through it.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_station.ok())
        return fail(m_station.error());
    // QFile::copy does not overwrite, so a database left in the working folder by an earlier start
    // is removed first.
    QFile::remove(QStringLiteral("tconfig-ids.dat"));
    if (!QFile::copy(fixture(QStringLiteral("tconfig-ids.dat")), QStringLiteral("tconfig-ids.dat")))
        return fail(QStringLiteral("cannot copy the dimmer database"));

    AppStartup::registerQmlTypes();
    m_engine.reset(new QQmlApplicationEngine);
    m_engine->load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    // An empty root list is how the engine reports a QML file that failed to load.
    if (m_engine->rootObjects().isEmpty())
        return fail(QStringLiteral("main.qml did not load"));
    m_root = m_engine->rootObjects().first();
    if (!QTest::qWaitForWindowExposed(mainWindow()))
        return fail(QStringLiteral("the main window is not shown"));

    // production mode first: the mode dialog is open; choose design mode
    QQuickItem *design = mainItem("designModeButton");
    // The button is looked up once, before the wait; the wait then only covers that button
    // becoming visible.
    if (!waitFor([design] { return design && design->isVisible(); }))
        return fail(QStringLiteral("no mode dialog"));
    QTest::qWait(300); // the popup's opening transition
    if (!click(design))
        return fail(QStringLiteral("Design Mode cannot be clicked"));
    // Design mode shows as the root's prodMode property turning false.
    if (!waitFor([this] { return !m_root->property("prodMode").toBool(); }))
        return fail(QStringLiteral("design mode not entered"));

    QObject *side = sidebar();
    // Waits up to 20 s. The driver counts as read once the sidebar's modify button is visible and
    // enabled and its current text is neither empty nor "0 mA".
    const bool read = waitFor(
        [side] {
            auto *modify = side->property("modifyButton").value<QQuickItem *>();
            return modify && modify->isVisible() && modify->isEnabled() &&
                   !side->property("currentText").toString().isEmpty() &&
                   side->property("currentText").toString() != QLatin1String("0 mA");
        },
        20000);
    if (!read)
        return fail(QStringLiteral("the driver was not read"));
    return true;
}

QQuickWindow *EditorSession::openEditor(QString *error)
{
    // Uses the same modify button property of the sidebar that start() waited on.
    auto *modify = sidebar()->property("modifyButton").value<QQuickItem *>();
    if (!click(modify)) {
        if (error)
            *error = QStringLiteral("Modify Driver Program cannot be clicked");
        return nullptr;
    }
    // The editor is found by object name among all top-level windows and stored in m_editor from
    // inside the wait, so the guarded pointer is set as soon as a visible one appears.
    const bool shown = waitFor([this] {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *w : windows)
            if (w->objectName() == QLatin1String("trimDialog") && w->isVisible()) {
                m_editor = qobject_cast<QQuickWindow *>(w);
                return true;
            }
        return false;
    });
    // A visible window may not be drawn yet, so exposure is awaited too before the window is
    // handed back for clicks.
    if (!shown || !QTest::qWaitForWindowExposed(m_editor.data())) {
        if (error)
            *error = QStringLiteral("the editor did not open");
        return nullptr;
    }
    return m_editor;
}

void EditorSession::settle(QQuickWindow *window)
{
    // a frame polishes the layouts, so items stand where the operator sees them
    QSignalSpy frame(window, &QQuickWindow::frameSwapped);
    // update() requests a frame and the spy catches its swap; if none comes within 1 s, the wait
    // just times out and the caller carries on.
    window->update();
    frame.wait(1000);
}

bool EditorSession::click(QQuickItem *item, QPointF at)
{
    // Without a window there are no scene coordinates to click at.
    if (!item || !item->window())
        return false;
    // Settling comes before the checks, so visibility, size and position are those of the latest
    // frame.
    settle(item->window());
    if (!item->isVisible() || !item->isEnabled())
        return false;
    // Only x is tested, so any negative x means the middle: an 80 by 30 item is clicked at (40,
    // 15).
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    const QPoint p = item->mapToScene(at).toPoint();
    QQuickWindow *w = item->window();
    // A point that maps outside the window gives false and sends no event.
    if (!QRect(QPoint(0, 0), w->size()).contains(p))
        return false;
    // the pointer travels there first, as an operator's does
    QTest::mouseMove(w, p);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
    return true;
}

bool EditorSession::typeInto(QQuickItem *spin, const QString &text, bool confirm)
{
    // the field sits left of the arrows
    if (!click(spin, QPointF(spin->width() * 0.3, spin->height() / 2)))
        return false;
    // A 100 wide box is clicked at x = 30. Ctrl+A then selects the existing text, so the typed
    // characters replace it instead of being inserted.
    QQuickWindow *w = spin->window();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    // Each character goes to the window as its Latin-1 key code, and the field that took focus
    // from the click receives it.
    for (const QChar c : text)
        QTest::keyClick(w, c.toLatin1());
    if (confirm)
        QTest::keyClick(w, Qt::Key_Return);
    return true;
}

bool EditorSession::pressKey(QQuickItem *item, Qt::Key key, int times)
{
    // Keys go to the window and so to whichever item holds focus; the item itself is only checked.
    // A times of zero sends nothing and still returns true.
    if (!item || !item->isVisible() || !item->isEnabled() || !item->window())
        return false;
    for (int i = 0; i < times; ++i)
        QTest::keyClick(item->window(), key);
    return true;
}

bool EditorSession::saveImage(QQuickWindow *window, const QString &path)
{
    // grabWindow() renders the scene. A null image returns false without writing anything, and
    // save() picks the format from the path's suffix.
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(path);
}

bool EditorSession::chooseInList(QQuickItem *combo, int steps)
{
    if (!click(combo))
        return false;
    QPointer<QWindow> popup;
    // The list is taken to be a visible top-level window with the Popup flag; if several match,
    // the last one listed wins. The QPointer turns null once that window is deleted.
    waitFor([&popup] {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && (w->flags() & Qt::Popup) == Qt::Popup)
                popup = w;
        return popup != nullptr;
    });
    if (!popup || !QTest::qWaitForWindowExposed(popup.data()))
        return false;
    // Stops early if the popup goes away. For example, steps = -2 sends Up twice, and 0 sends no
    // arrow, so the current entry is chosen.
    for (int i = 0; i < qAbs(steps) && popup; ++i)
        QTest::keyClick(popup.data(), steps < 0 ? Qt::Key_Up : Qt::Key_Down);
    if (!popup)
        return false;
    // the list closes, and may go, on the press
    QTest::keyPress(popup.data(), Qt::Key_Return);
    // The release is sent only if the popup survived the press.
    if (popup)
        QTest::keyRelease(popup.data(), Qt::Key_Return);
    // Success means the popup closed or was deleted within 2 s.
    return waitFor([&popup] { return !popup || !popup->isVisible(); }, 2000);
}
