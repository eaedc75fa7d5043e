#include "userdialogs.h"

#include "qtuserdialogs.h"

#include <QTimer>

namespace
{
UserDialogs *gInstalled = nullptr;
} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs *UserDialogs::instance()
{
    if (gInstalled)
        return gInstalled;
    static QtUserDialogs qtDialogs;
    return &qtDialogs;
}

void UserDialogs::setInstance(UserDialogs *dialogs)
{
    gInstalled = dialogs;
}

void UserDialogs::ask(QObject *context, QMessageBox::Icon icon, const QString &title,
                      const QString &text, const QString &informativeText,
                      QMessageBox::StandardButtons buttons,
                      std::function<void(QMessageBox::StandardButton)> answered)
{
    QTimer::singleShot(0, context, [=] {
        // the dialogs in use when it is asked: a test may have put others in meanwhile
        answered(instance()->messageBox(icon, title, text, informativeText, buttons));
    });
}
