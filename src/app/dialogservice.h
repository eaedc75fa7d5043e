#pragma once

#include <QObject>
#include <QString>

// The window's file, folder and confirmation dialogs, through the dialogs in
// use (UserDialogs), so tests can answer them. Locations go in and out as URL
// texts, as the window's path rules expect.
class DialogService : public QObject
{
    Q_OBJECT

public:
    explicit DialogService(QObject *parent = nullptr);

    // Empty text when cancelled.
    Q_INVOKABLE QString openFile(const QString &caption, const QString &startUrl,
                                 const QString &filter);
    Q_INVOKABLE QString saveFile(const QString &caption, const QString &startUrl,
                                 const QString &filter);
    Q_INVOKABLE QString folder(const QString &caption, const QString &startUrl);
    // True when the operator answered Apply.
    Q_INVOKABLE bool confirm(const QString &title, const QString &text);

    static QString toUrlText(const QString &path);
    static QString toLocalPath(const QString &urlText);
};
