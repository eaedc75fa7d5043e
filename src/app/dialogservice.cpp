#include "dialogservice.h"

#include "userdialogs.h"

#include <QUrl>

DialogService::DialogService(QObject *parent) : QObject(parent) {}

QString DialogService::toUrlText(const QString &path)
{
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

QString DialogService::toLocalPath(const QString &urlText)
{
    const QUrl url(urlText);
    return url.isLocalFile() ? url.toLocalFile() : urlText;
}

QString DialogService::openFile(const QString &caption, const QString &startUrl,
                                const QString &filter)
{
    return toUrlText(UserDialogs::instance()->openFileName(caption, toLocalPath(startUrl), filter));
}

QString DialogService::saveFile(const QString &caption, const QString &startUrl,
                                const QString &filter)
{
    return toUrlText(UserDialogs::instance()->saveFileName(caption, toLocalPath(startUrl), filter));
}

QString DialogService::folder(const QString &caption, const QString &startUrl)
{
    return toUrlText(UserDialogs::instance()->existingDirectory(caption, toLocalPath(startUrl)));
}

bool DialogService::confirm(const QString &title, const QString &text)
{
    return UserDialogs::instance()->messageBox(QMessageBox::Question, title, text, QString(),
                                               QMessageBox::Apply | QMessageBox::Abort) ==
           QMessageBox::Apply;
}
