#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Gives a test or benchmark process its own home, settings folder and working
// directory, so nothing it does touches the user's real files; made before
// the application object.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;

    // Where QSettings keeps this program's INI file in this environment.
    QString settingsFile() const;

    // No window system: the offscreen platform, whatever the caller's
    // environment names (a benchmark measures the same setup every time).
    static void useOffscreen();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldCwd;
};

// Like QTEST_MAIN, with a widget application (charts and message boxes need
// one) created inside a private environment.
#define NUV_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestEnvironment nuvTestEnv;                                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        /* a real X server keeps the real renderer */                                              \
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&                                     \
            qgetenv("QT_QPA_PLATFORM") != "xcb")                                                   \
            qputenv("QT_QUICK_BACKEND", "software");                                               \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QStringLiteral("Nuvanta Industries, LLC"));          \
        QCoreApplication::setApplicationName(QStringLiteral("NUV LED Driver Configurator"));       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
