#pragma once

#include "simstation.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QScopedPointer>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;

// The real main window on one simulated driver, driven the operator's way:
// mouse clicks and key presses on visible, enabled items. Gets as far as the
// driver read in design mode; openEditor() then clicks "Modify Driver Program".
class EditorSession
{
public:
    explicit EditorSession(const DriverProfile &driver);
    ~EditorSession();

    // Loads main.qml with the dimmer database in the working folder, waits for
    // the driver to be read and enters design mode.
    bool start(QString *error);

    QObject *root() const { return m_root; }
    QQuickWindow *mainWindow() const;
    QQuickWindow *editor() const { return m_editor; }
    DriverSimulator *sim() const { return m_station.sim(0); }
    ScriptedDialogs &dialogs() { return m_station.dialogs(); }
    QObject *sidebar() const;

    // Clicks "Modify Driver Program" and waits for the editor's first frame.
    QQuickWindow *openEditor(QString *error = nullptr);
    QQuickItem *editorItem(const char *name) const;
    QQuickItem *mainItem(const char *name) const;

    // A left click in the middle of `item` (or at `at`, in item coordinates);
    // false, and no click, when the item is hidden, disabled or outside its window.
    static bool click(QQuickItem *item, QPointF at = QPointF(-1, -1));
    // Replaces a spin box's text by `text` and presses Return (unless not `confirm`).
    static bool typeInto(QQuickItem *spin, const QString &text, bool confirm = true);
    // Opens a combo box's list with a click and moves `steps` entries down
    // (up when negative) with the arrow keys, then Return.
    static bool chooseInList(QQuickItem *combo, int steps);
    // Waits for the next frame of `window`.
    static void settle(QQuickWindow *window);
    static bool pressKey(QQuickItem *item, Qt::Key key, int times = 1);
    // The item's window as the operator sees it (grabbed from the scene graph).
    static bool saveImage(QQuickWindow *window, const QString &path);

    // Runs the event loop until `condition` holds or `ms` pass.
    static bool waitFor(const std::function<bool()> &condition, int ms = 10000);

    // A file of the editor's fixtures: the dimmer database, driver files.
    static QString fixture(const QString &name);
    static DriverProfile fixtureDriver(const QString &name);

private:
    SimStation m_station;
    QScopedPointer<QQmlApplicationEngine> m_engine;
    QObject *m_root = nullptr;
    QPointer<QQuickWindow> m_editor;
};
