#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>

// The window's file, folder and confirmation dialogs, through the dialogs in
// use (UserDialogs), so tests can answer them. Locations go in and out as URL
// texts, as the window's path rules expect.
//
// A dialog is never opened inside the event that asked for it: a button acts
// on press, and a modal loop inside the press would leave the press half
// handled. Each call returns at once; the dialog opens after the event and
// its answer goes to `done`.
class DialogService : public QObject
{
    Q_OBJECT

public:
    explicit DialogService(QObject *parent = nullptr);

    // `done(url)`: empty text when cancelled.
    Q_INVOKABLE void openFile(const QString &caption, const QString &startUrl,
                              const QString &filter, const QJSValue &done);
    Q_INVOKABLE void saveFile(const QString &caption, const QString &startUrl,
                              const QString &filter, const QJSValue &done);
    Q_INVOKABLE void folder(const QString &caption, const QString &startUrl, const QJSValue &done);
    // `done(true)` when the operator answered Apply.
    Q_INVOKABLE void confirm(const QString &title, const QString &text, const QJSValue &done);
    // Runs `action()` after the event: for work that may open boxes of its own.
    Q_INVOKABLE void later(const QJSValue &action);

    static QString toUrlText(const QString &path);
    static QString toLocalPath(const QString &urlText);

private:
    void afterEvent(const QJSValue &done, std::function<QJSValue()> ask);
};
