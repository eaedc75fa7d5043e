#include "userdialogs.h"

#include "qtuserdialogs.h"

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
