/*
 * Exposes file, folder and yes/no dialogs to QML callers without blocking the calling event. Each
 * public method packs its question into a lambda and hands it to afterEvent, which runs it from a
 * zero-delay timer and then calls the script callback with the answer. Paths travel as URL text:
 * toLocalPath converts the incoming start location for UserDialogs, and toUrlText converts the
 * chosen path back.
 */
#include "dialogservice.h"

#include "logcategories.h"
#include "modalgrabrelease.h"
#include "userdialogs.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

DialogService::DialogService(QObject *parent) : QObject(parent)
{
    // Installed once here, before any dialog this service can open.
    ModalGrabRelease::install();
}

QString DialogService::toUrlText(const QString &path)
{
    // An empty path, which is what a cancelled dialog gives, stays empty instead of becoming a
    // bare file URL.
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

QString DialogService::toLocalPath(const QString &urlText)
{
    const QUrl url(urlText);
    return url.isLocalFile() ? url.toLocalFile() : urlText;
}

void DialogService::afterEvent(const QJSValue &done, std::function<QJSValue()> ask)
{
    // The timer's context is this object, so the question is dropped if the service is destroyed
    // before the event loop reaches it.
    QTimer::singleShot(0, this, [this, done, ask] {
        QPointer<DialogService> alive(this);
        const QJSValue answer = ask();
        // the window may have gone while the dialog was up
        if (!alive || !done.isCallable())
            return;
        QJSValue call = done;
        // An undefined answer, as later() gives, calls the callback without arguments.
        const QJSValue result =
            answer.isUndefined() ? call.call() : call.call(QJSValueList{answer});
        // A script error in the callback is only logged; nothing reaches the caller, which
        // returned long before.
        if (result.isError())
            qCWarning(lcController).noquote()
                << "dialog answer handler failed:" << result.toString();
    });
}

void DialogService::openFile(const QString &caption, const QString &startUrl, const QString &filter,
                             const QJSValue &done)
{
    afterEvent(done, [caption, startUrl, filter] {
        return QJSValue(toUrlText(
            UserDialogs::instance()->openFileName(caption, toLocalPath(startUrl), filter)));
    });
}

void DialogService::saveFile(const QString &caption, const QString &startUrl, const QString &filter,
                             const QJSValue &done)
{
    afterEvent(done, [caption, startUrl, filter] {
        return QJSValue(toUrlText(
            UserDialogs::instance()->saveFileName(caption, toLocalPath(startUrl), filter)));
    });
}

void DialogService::folder(const QString &caption, const QString &startUrl, const QJSValue &done)
{
    afterEvent(done, [caption, startUrl] {
        return QJSValue(
            toUrlText(UserDialogs::instance()->existingDirectory(caption, toLocalPath(startUrl))));
    });
}

void DialogService::confirm(const QString &title, const QString &text, const QJSValue &done)
{
    afterEvent(done, [title, text] {
        // Any result other than Apply, Abort included, answers false.
        return QJSValue(UserDialogs::instance()->messageBox(
                            QMessageBox::Question, title, text, QString(),
                            QMessageBox::Apply | QMessageBox::Abort) == QMessageBox::Apply);
    });
}

void DialogService::later(const QJSValue &action)
{
    afterEvent(action, [] { return QJSValue(); });
}
