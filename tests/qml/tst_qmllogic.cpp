#include "appstartup.h"
#include "testenvironment.h"

#include <QApplication>
#include <QQmlEngine>
#include <QtQuickTest>

// The window's tests create main.qml, which needs the back-end types.
class QmlLogicSetup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *) { AppStartup::registerQmlTypes(); }
};

// Runs the QML test cases beside this file inside a private environment.
int main(int argc, char *argv[])
{
    TestEnvironment nuvTestEnv;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // a real X server keeps the real renderer
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qgetenv("QT_QPA_PLATFORM") != "xcb")
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Nuvanta Industries, LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("NUV LED Driver Configurator"));
    QmlLogicSetup setup;
    // the test environment moves the working directory; the sources stay put
    static const QByteArray sourceDir = QByteArray(NUV_FIXTURES_DIR "/../qml");
    return quick_test_main_with_setup(argc, argv, "qmllogic", sourceDir.constData(), &setup);
}

#include "tst_qmllogic.moc"
