#include "appstartup.h"

#include "datasource.h"
#include "dialogservice.h"
#include "nuvgui.h"
#include "tulprinter.h"

#include <QCoreApplication>
#include <QQmlEngine>

const char *AppStartup::organizationName()
{
    return "Nuvanta Industries, LLC";
}

const char *AppStartup::applicationName()
{
    return "NUV LED Driver Configurator";
}

const char *AppStartup::organizationDomain()
{
    return "nuvanta-industries.com";
}

const char *AppStartup::mainQml()
{
    return "qrc:/QML/main.qml";
}

void AppStartup::setAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
}

void AppStartup::setIdentity()
{
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomain()));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName()));
    QCoreApplication::setOrganizationName(QString::fromLatin1(organizationName()));
}

void AppStartup::registerQmlTypes()
{
    qmlRegisterType<NUVGUI>("NUVGUI", 1, 0, "NUVGUI");
    qmlRegisterType<DataSource>("DataSource", 1, 0, "DataSource");
    qmlRegisterType<TULPrinter>("TULPrinter", 1, 0, "TULPrinter");
    // the window's file and confirmation dialogs go through the dialogs in use
    qmlRegisterType<DialogService>("NUVGUI", 1, 0, "DialogService");
}

AppStartup::Options AppStartup::parseArguments(const QStringList &arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--port")) {
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("--port needs a port name");
                break;
            }
            o.ports << arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--port="))) {
            o.ports << a.mid(7);
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a.startsWith(QLatin1String("--demo-driver="))) {
            o.demo = true;
            o.demoDriver = a.mid(14);
        }
        // anything else belongs to Qt (-platform, -style, ...)
    }
    return o;
}
