/*
 * Drives QML windows from tests as a user would. Items are found by objectName across both QObject
 * children and QQuickItem visual children, and synthetic mouse and key events go to the centre of
 * an item. Windows and dialogs are awaited with QTRY polling. Checks use QVERIFY, so a failed step
 * returns from the helper and marks the running test failed. loadMainWindow, showMainWindow and
 * startLotFromSelection build on the lower helpers.
 */
#include "windowactions.h"

#include "appstartup.h"
#include "nuvgui.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace WindowActions
{

// The search is depth-first, QObject children before visual children. The same item can be reached
// through both lists; for a first match that costs only time.
QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *c : root->children())
        if (QObject *o = findNamed(c, name))
            return o;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *c : item->childItems())
            if (QObject *o = findNamed(c, name))
                return o;
    return nullptr;
}

// The set keeps an object once even when both the object tree and the visual tree reach it.
void findAllNamed(QObject *root, const QString &name, QSet<QObject *> *found)
{
    if (!root)
        return;
    if (root->objectName() == name)
        found->insert(root);
    for (QObject *c : root->children())
        findAllNamed(c, name, found);
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *c : item->childItems())
            findAllNamed(c, name, found);
}

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    // The search starts at the content item, so objects owned by the window outside that item are
    // not found.
    auto *it = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
    if (!it)
        qWarning("no item %s", qPrintable(name));
    return it;
}

QQuickWindow *visibleWindow(const QString &objectName)
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->objectName() == objectName && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    return nullptr;
}

QQuickWindow *selectionWindow()
{
    return visibleWindow(QStringLiteral("stockConfigDialog"));
}

// Found by title, not by objectName.
QQuickWindow *descriptionWindow()
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->title() == QLatin1String("Description:") && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    return nullptr;
}

// The release goes into the newly opened window at (5, 5), not onto the button. Clearing *input
// first means an early QVERIFY return leaves it null.
void pressIntoDescriptionWindow(QQuickItem *button, QQuickWindow **input)
{
    *input = nullptr;
    QVERIFY(button && button->window());
    const QPoint p =
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(button->window(), Qt::LeftButton, Qt::NoModifier, p);
    QQuickWindow *w = nullptr;
    // QTRY_VERIFY keeps polling until the window appears or its timeout expires.
    QTRY_VERIFY((w = descriptionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    *input = w;
}

void click(QQuickItem *it, bool doubleClick)
{
    QVERIFY(it);
    QQuickWindow *w = it->window();
    QVERIFY2(it->isVisible(), qPrintable(it->objectName() + " hidden"));
    QVERIFY2(it->isEnabled(), qPrintable(it->objectName() + " disabled"));
    const QPoint p = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    if (doubleClick) {
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, p);
        return;
    }
    // buttons act on press and may close their window: no release into a closed one
    QPointer<QWindow> alive(w);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    // The QPointer becomes null if the window was deleted; isVisible catches a window that was
    // only hidden.
    if (alive && alive->isVisible())
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
}

void type(QQuickItem *field, const QString &text)
{
    // The click gives the field focus; the keys below go to its window and reach the field only
    // once it has active focus.
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    // Ctrl+A selects everything, so the one Backspace clears the old text.
    QTest::keyClick(field->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->window(), Qt::Key_Backspace);
    // Each character is sent as a Latin-1 key code.
    for (const QChar ch : text)
        QTest::keyClick(field->window(), ch.toLatin1());
}

void pressKey(QWindow *window, int key)
{
    QPointer<QWindow> alive(window);
    QTest::keyPress(window, Qt::Key(key));
    if (alive && alive->isVisible())
        QTest::keyRelease(window, Qt::Key(key));
}

bool waitFrame(QQuickWindow *window, int ms)
{
    // The spy is made before update() so a frame swapped at once is still counted. The call
    // returns false when no frame comes within `ms`.
    QSignalSpy frame(window, &QQuickWindow::frameSwapped);
    window->update();
    return frame.wait(ms);
}

QVariantList rows(QObject *dialog)
{
    QVariant rows = dialog->property("rows");
    // A JS array from QML arrives as a QJSValue; toVariant turns it into a list that toList can
    // read.
    if (rows.userType() == qMetaTypeId<QJSValue>())
        rows = rows.value<QJSValue>().toVariant();
    return rows.toList();
}

bool showMainWindow(QQuickWindow *window)
{
    window->requestActivate();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QObject *mode = findNamed(window->contentItem(), QStringLiteral("productionDialog"));
    // Polls up to 5000 ms for "opened"; false straight away when no productionDialog exists.
    return mode && QTest::qWaitFor([&] { return mode->property("opened").toBool(); }, 5000);
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine *engine, NUVGUI **gui)
{
    engine->load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    QQuickWindow *window = engine->rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    *gui = window ? window->findChild<NUVGUI *>(QStringLiteral("nuvGui")) : nullptr;
    // A window that loaded without its NUVGUI controller also gives null.
    return *gui ? window : nullptr;
}

void startLotFromSelection(QQuickWindow *window, const QString &id, const QString &qty)
{
    click(item(window, QStringLiteral("startLotButton")));
    QQuickWindow *dlg = nullptr;
    QTRY_VERIFY((dlg = selectionWindow()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // the connected driver's model is chosen, with its configurations
    QTRY_VERIFY(rows(dlg).size() > 0);
    QQuickItem *table = item(dlg, QStringLiteral("configTable"));
    QVERIFY(table);
    // the first row, below the two-line heading
    const QPoint row = table->mapToScene(QPointF(60, 34 + 11)).toPoint();
    QTest::mousePress(dlg, Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseRelease(dlg, Qt::LeftButton, Qt::NoModifier, row);
    // selRow becoming 0 confirms that the press landed on the first row.
    QTRY_COMPARE(dlg->property("selRow").toInt(), 0);
    type(item(dlg, QStringLiteral("lotIdField")), id);
    type(item(dlg, QStringLiteral("lotQtyField")), qty);
    click(item(dlg, QStringLiteral("startLotProgrammingButton")));
    // Start closes the selection window; the lot has started only once it is gone.
    QTRY_VERIFY(selectionWindow() == nullptr);
}

void screenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("NUV_SCREENSHOT_DIR");
    // Without NUV_SCREENSHOT_DIR set, or without a window, nothing is saved.
    if (dir.isEmpty() || !window)
        return;
    QTest::qWait(300); // let the last change reach the screen
    QDir().mkpath(dir);
    if (!window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
        qWarning("screenshot %s not saved", qPrintable(name));
}

} // namespace WindowActions
