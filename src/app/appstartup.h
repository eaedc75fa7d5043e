#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class FixtureGang;
class NUVGUI;
class QObject;

// The steps of process start-up that need no event loop, shared by the
// program and its tests.
class AppStartup
{
public:
    static const char *organizationName();
    static const char *applicationName();
    static const char *organizationDomain();
    static const char *mainQml();

    // Before the application object exists.
    static void setAttributes();
    // Identity under which the settings file is kept.
    static void setIdentity();
    // The settings file of that identity, found without loading it.
    static QString settingsFilePath();
    // Before anything loads the settings: values Qt cannot load safely are
    // taken out (their defaults apply) and said on standard error.
    static QStringList checkSettingsFile();
    static void registerQmlTypes();
    // After the application object exists, before the window: without a
    // working OpenGL the window is drawn by Qt Quick's software renderer.
    // Returns true when it fell back; a backend the user chose stands.
    static bool chooseRenderer();

    struct Options {
        QStringList ports;          // --port NAME, repeatable
        QString printer;            // --printer PORT: the label printer's port
        bool noSystemPorts = false; // --no-system-ports: only the ports given
        bool demo = false;          // --demo: run on the simulator
        QString demoDriver;         // --demo-driver FILE: the simulator's driver; implies --demo
        QString records;            // --records TEXT: the records store instead of the settings'
        QString history;            // --history BARCODE: print its records, no window
        bool json = false;          // --json: the history as JSON
        bool help = false;          // -h, --help
        bool version = false;       // -v, --version
        bool verbose = false;       // --verbose: every diagnostic line
        QString logRules;           // --log RULES, one rule a line
        QString error;              // a usage error: the program refuses to start
    };
    // The program's own arguments, as the application object leaves them (it
    // takes Qt's options, such as -platform, out first). Options take their
    // value as the next argument or after "=".
    static Options parseArguments(const QStringList &arguments);
    // The arguments as the window's application object would leave them: Qt's
    // own options (-platform NAME, -style NAME, -reverse, ...) taken out, so
    // they can be judged before that object, which needs a display, exists.
    static QStringList withoutQtOptions(const QStringList &arguments);
    static QString usage();
    // The ports a lot runs over, one fixture each: those given with --port
    // when more than one, else those of the settings when more than one;
    // empty for a station with one fixture.
    // The label printer's port is never a fixture's.
    static QStringList fixturePorts(const QStringList &given, const QStringList &stored,
                                    const QString &printer = QString());
    // The label printer's port: the one given with --printer, else the settings'.
    static QString printerPort(const QString &given, const QString &stored);
    // The window's label printer opened on `port`; nothing without a port.
    static void openPrinter(QObject *window, const QString &port);
    // The fixtures of `ports` around the window's controller, handed to the
    // window; null, the window as ever, for one fixture. It goes before the
    // window (setGang(window, nullptr) first): the followers share the lead's queue.
    static std::unique_ptr<FixtureGang> startGang(QObject *window, NUVGUI *gui,
                                                  const QStringList &ports);
    static void setGang(QObject *window, FixtureGang *gang);
    // Whether the command line asks for --history, before any application
    // object exists: that run needs no display.
    static bool wantsHistory(int argc, char *argv[]);
    // "nuvconfig 1.0": what --version prints.
    static QString versionLine();
    // Exit code of a start refused for a usage error.
    static constexpr int UsageExitCode = 2;
};
