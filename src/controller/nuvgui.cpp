#include "nuvgui.h"

#include <QCoreApplication>
#include <QSettings>

NUVGUI::NUVGUI(QObject *parent) : QObject(parent)
{
    // the settings file exists from the first start on
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
    if (!settings.contains(QStringLiteral("Misc/pingTimerValue")))
        settings.setValue(QStringLiteral("Misc/pingTimerValue"), QStringLiteral("250"));
    settings.sync();
}

NUVGUI::~NUVGUI() = default;
