#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>

class NUVGUI;
class QObject;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

// The window driven as the operator drives it: items found by name, clicks
// and keys on visible, enabled items only. A failed step fails the running test.
namespace WindowActions
{
// The first object named `name` in the tree below `root` (objects and items).
QObject *findNamed(QObject *root, const QString &name);
void findAllNamed(QObject *root, const QString &name, QSet<QObject *> *found);
// The item named `name` in `window`; null, with a warning, when there is none.
QQuickItem *item(QQuickWindow *window, const QString &name);
// The visible top-level window named `objectName`, or null.
QQuickWindow *visibleWindow(const QString &objectName);
// The configuration selection window, while it is up.
QQuickWindow *selectionWindow();
// The window asking for a description ("Description:"), while it is up.
QQuickWindow *descriptionWindow();

// Presses `button` and lets go over the description window the press opened,
// as a hand does; `*input` is that window, null when it did not open.
void pressIntoDescriptionWindow(QQuickItem *button, QQuickWindow **input);
// A left click (or double click) in the middle of `item`.
void click(QQuickItem *item, bool doubleClick = false);
// Clicks into a text field, selects all it holds and types `text` over it.
void type(QQuickItem *field, const QString &text);
// A key pressed and released on `window`; no release once the press has
// closed the window (a dialog that goes with the key).
void pressKey(QWindow *window, int key);
// Waits for the next frame of `window`.
bool waitFrame(QQuickWindow *window, int ms = 10000);

// A dialog's "rows" property as a list, whether QML handed a JS array or a list.
QVariantList rows(QObject *dialog);

// The program's main.qml loaded into `engine`: its window, and in `gui` the
// window's controller; null when either is missing.
QQuickWindow *loadMainWindow(QQmlApplicationEngine *engine, NUVGUI **gui);

// The main window is up: activated, exposed and showing its mode dialog.
bool showMainWindow(QQuickWindow *window);

// Starts a lot as the operator does: "Start Lot Programming" in `window`, the
// first configuration of the selection, the lot's name and quantity typed,
// "Start" clicked, the selection gone.
void startLotFromSelection(QQuickWindow *window, const QString &id, const QString &qty);

// With NUV_SCREENSHOT_DIR set, the window as it is now, kept as NAME.png there.
void screenshot(QQuickWindow *window, const QString &name);
} // namespace WindowActions
