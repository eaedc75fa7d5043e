/*
 * Implements the start-up steps of AppStartup that need no event loop: the Qt attributes and QML
 * types set before the window, a fallback to the software renderer when OpenGL cannot start, and
 * the command line read into Options. parseArguments and usage() each build a fresh Parser, so the
 * options parsed and the help text come from one definition. withoutQtOptions strips Qt's own
 * options so the command line can be judged before an application object exists. Once the window
 * exists, fixturePorts, printerPort, startGang and openPrinter turn the chosen ports into a gang
 * of fixtures and an opened label printer, handed to the window through its property and its child
 * object.
 */
#include "appstartup.h"

#include "datasource.h"
#include "dialogservice.h"
#include "fixturegang.h"
#include "logcategories.h"
#include "nuvgui.h"
#include "tulprinter.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

const char *AppStartup::mainQml()
{
    return "qrc:/QML/main.qml";
}

void AppStartup::setAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
}

void AppStartup::registerQmlTypes()
{
    qmlRegisterType<NUVGUI>("NUVGUI", 1, 0, "NUVGUI");
    qmlRegisterType<DataSource>("DataSource", 1, 0, "DataSource");
    qmlRegisterType<TULPrinter>("TULPrinter", 1, 0, "TULPrinter");
    // the window's file and confirmation dialogs go through the dialogs in use
    qmlRegisterType<DialogService>("NUVGUI", 1, 0, "DialogService");
}

// Returns false without testing anything when the user chose a backend through either environment
// variable or an earlier setSceneGraphBackend call. Otherwise it makes an OpenGL context current
// on an offscreen surface, and only when that fails does it switch Qt Quick to the software
// renderer and return true.
bool AppStartup::chooseRenderer()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE") ||
        !QQuickWindow::sceneGraphBackend().isEmpty())
        return false;
    // the same test Qt Quick makes later, where a failure aborts
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface)) {
        // The context and the surface exist only for this test and are destroyed on return, so the
        // context is released at once.
        context.doneCurrent();
        return false;
    }
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return true;
}

namespace
{
// Each instance holds every option and registers them all in its constructor. help and version are
// plain options here, so parseArguments reads them with isSet like any other option.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this text.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the program's version.")};
    // Takes a value and may be repeated; values() returns each occurrence in command-line order.
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Also scan the serial port NAME, such as a "
                                           "pseudo-terminal; may be given more than once."),
                            QStringLiteral("NAME")};
    QCommandLineOption printer{QStringLiteral("printer"),
                               QStringLiteral("Print the lot's labels on the label printer at "
                                              "serial port PORT; never taken as a fixture."),
                               QStringLiteral("PORT")};
    QCommandLineOption noSystemPorts{QStringLiteral("no-system-ports"),
                                     QStringLiteral("Scan only the ports given with --port, never "
                                                    "the machine's own serial ports.")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Run on a simulated driver instead of the machine's "
                                           "serial ports.")};
    QCommandLineOption demoDriver{QStringLiteral("demo-driver"),
                                  QStringLiteral("Run the demo with the simulated driver described "
                                                 "in FILE."),
                                  QStringLiteral("FILE")};

    QCommandLineOption records{QStringLiteral("records"),
                               QStringLiteral("Keep the production records in TEXT: "
                                              "postgresql://user@host[:port]/db or a SQLite file."),
                               QStringLiteral("TEXT")};
    QCommandLineOption history{QStringLiteral("history"),
                               QStringLiteral("Print the records of the driver BARCODE, newest "
                                              "first, and exit: 0 found, 1 not found."),
                               QStringLiteral("BARCODE")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print the history as JSON.")};
    QCommandLineOption verbose{QStringLiteral("verbose"),
                               QStringLiteral("Show every diagnostic line, debug included.")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Choose the diagnostic lines shown, such as "
                                          "\"nuv.link.debug=true;nuv.firmware=true\"; "
                                          "categories nuv.link, nuv.protocol, nuv.controller, "
                                          "nuv.storage, nuv.firmware, nuv.printer. By default "
                                          "warnings and worse; QT_LOGGING_RULES decides last."),
                           QStringLiteral("RULES")};

    Parser()
    {
        parser.setApplicationDescription(QString::fromLatin1(AppStartup::applicationName()));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(port);
        parser.addOption(printer);
        parser.addOption(noSystemPorts);
        parser.addOption(demo);
        parser.addOption(demoDriver);
        parser.addOption(records);
        parser.addOption(history);
        parser.addOption(json);
        parser.addOption(verbose);
        parser.addOption(log);
    }
};

// An option's value that is empty or another option means the value is missing.
bool missingValue(const QString &v)
{
    // QCommandLineParser takes the next argument as the value whatever it is, so "--port --demo"
    // would yield a port named "--demo"; this test turns that into an error.
    return v.isEmpty() || v.startsWith(QLatin1Char('-'));
}
} // namespace

AppStartup::Options AppStartup::parseArguments(const QStringList &arguments)
{
    Options o;
    Parser p;
    // parse() rather than process(), so unknown options and missing values come back as errorText
    // in Options instead of ending the process.
    if (!p.parser.parse(arguments)) {
        o.error = p.parser.errorText();
        return o;
    }
    // Any positional argument is refused, and the message names only the first one.
    if (!p.parser.positionalArguments().isEmpty()) {
        o.error = QStringLiteral("Unexpected argument '%1'.")
                      .arg(p.parser.positionalArguments().constFirst());
        return o;
    }
    o.help = p.parser.isSet(p.help);
    o.version = p.parser.isSet(p.version);
    o.ports = p.parser.values(p.port);
    for (const QString &name : o.ports) {
        // One bad value clears every port, so a caller that reads ports beside an error sees none.
        if (missingValue(name)) {
            o.error = QStringLiteral("--port needs a port name");
            o.ports.clear();
            return o;
        }
    }
    if (p.parser.isSet(p.printer)) {
        const QStringList names = p.parser.values(p.printer);
        // constLast cannot fail here because isSet guarantees at least one value; giving the
        // option twice is refused just below, and the field is cleared so no value is left beside
        // the error.
        o.printer = names.constLast();
        if (names.size() > 1 || missingValue(o.printer)) {
            o.error = QStringLiteral("--printer needs one port name");
            o.printer.clear();
            return o;
        }
    }
    o.verbose = p.parser.isSet(p.verbose);
    if (p.parser.isSet(p.log)) {
        QString why;
        // Several --log options join into one rule text, e.g. "--log a=true --log b=false" becomes
        // "a=true;b=false". An empty result from LogRules::fromOption means it was refused, with
        // the reason in why.
        o.logRules = LogRules::fromOption(p.parser.values(p.log).join(QLatin1Char(';')), &why);
        if (o.logRules.isEmpty()) {
            o.error = why;
            return o;
        }
    }
    o.noSystemPorts = p.parser.isSet(p.noSystemPorts);
    o.demo = p.parser.isSet(p.demo);
    if (p.parser.isSet(p.demoDriver)) {
        const QStringList files = p.parser.values(p.demoDriver);
        o.demoDriver = files.constLast();
        if (files.size() > 1 || missingValue(o.demoDriver)) {
            o.error = QStringLiteral("--demo-driver needs one file name");
            o.demoDriver.clear();
            return o;
        }
        // --demo-driver implies --demo, so the --history check further down refuses it as well.
        o.demo = true;
    }
    if (p.parser.isSet(p.records)) {
        const QStringList texts = p.parser.values(p.records);
        o.records = texts.constLast();
        if (texts.size() > 1 || missingValue(o.records)) {
            o.error = QStringLiteral("--records needs one store");
            o.records.clear();
            return o;
        }
    }
    o.json = p.parser.isSet(p.json);
    if (p.parser.isSet(p.history)) {
        const QStringList codes = p.parser.values(p.history);
        o.history = codes.constLast();
        // a barcode may start with "-", but never be empty
        if (codes.size() > 1 || o.history.isEmpty()) {
            o.error = QStringLiteral("--history needs one barcode");
            o.history.clear();
            return o;
        }
        // This check comes after the demo options are read, so either --demo or --demo-driver is
        // refused with --history.
        if (o.demo) {
            o.error = QStringLiteral("--history runs without a window: not with --demo");
            return o;
        }
    } else if (o.json) {
        o.error = QStringLiteral("--json goes with --history");
        return o;
    }
    // The checks stop at the first error, so only one usage error is reported; on success error
    // stays empty.
    return o;
}

// Walks the arguments once. It keeps the first argument and every argument without a dash, drops
// Qt's flags and -qmljsdebugger, and drops each value-taking option together with its value,
// whether the value follows "=" or comes as the next argument. Example: {"app", "-platform",
// "offscreen", "--port", "x"} gives {"app", "--port", "x"}.
QStringList AppStartup::withoutQtOptions(const QStringList &arguments)
{
    // those QGuiApplication and QApplication take, with one dash or two
    static const QStringList withValue = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("title"),           QStringLiteral("name")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // the program's own name stays
        if (i == 0 || !a.startsWith(QLatin1Char('-'))) {
            out << a;
            continue;
        }
        // Both "-style" and "--style" reduce to "style"; for "-style=fusion" the name is cut at
        // the "=", and the value is dropped with the argument.
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inline_ = eq >= 0;
        if (inline_)
            name.truncate(eq);
        if (flags.contains(name) || name == QLatin1String("qmljsdebugger"))
            continue;
        if (withValue.contains(name)) {
            // When a value-taking option is the last argument, i moves past the end and the loop
            // stops.
            if (!inline_)
                ++i;
            continue;
        }
        // Unknown dash arguments stay, so parseArguments can report them.
        out << a;
    }
    return out;
}

// Reads raw argv before any application object exists and skips the program name. Only the exact
// long form counts, "--history" or "--history=...", so "-history" does not.
bool AppStartup::wantsHistory(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--history" || a.startsWith("--history="))
            return true;
    }
    return false;
}

std::unique_ptr<FixtureGang> AppStartup::startGang(QObject *window, NUVGUI *gui,
                                                   const QStringList &ports)
{
    // With no window, no controller, or fewer than two ports, it returns null and leaves the
    // window untouched.
    if (!window || !gui || ports.size() < 2)
        return nullptr;
    std::unique_ptr<FixtureGang> gang(new FixtureGang(gui, ports));
    // The property holds a plain pointer, so it refers to the gang only while the returned
    // unique_ptr keeps the gang alive.
    setGang(window, gang.get());
    return gang;
}

void AppStartup::setGang(QObject *window, FixtureGang *gang)
{
    // Passing a null gang clears the window's "fixtureGang" property.
    if (window)
        window->setProperty("fixtureGang", QVariant::fromValue<QObject *>(gang));
}

// Each list is trimmed, its duplicates removed and the printer's port dropped. Example: given
// {"a", " a ", "b"} with printer "b" leaves {"a"}; that single given port returns empty without
// looking at stored. With nothing given, a stored list of {"x", "y"} is returned.
QStringList AppStartup::fixturePorts(const QStringList &given, const QStringList &stored,
                                     const QString &printer)
{
    for (const QStringList *list : {&given, &stored}) {
        QStringList ports;
        for (const QString &p : *list) {
            const QString name = p.trimmed();
            // one fixture a port: a port named twice is still one fixture
            if (!name.isEmpty() && !ports.contains(name) && name != printer.trimmed())
                ports << name;
        }
        // The first list with two or more distinct ports wins.
        if (ports.size() > 1)
            return ports;
        // one port given is the station's one fixture, whatever the settings say
        if (list == &given && !ports.isEmpty())
            return {};
    }
    return {};
}

QString AppStartup::printerPort(const QString &given, const QString &stored)
{
    // A blank or whitespace-only given port counts as not given; either way the result is trimmed.
    return given.trimmed().isEmpty() ? stored.trimmed() : given.trimmed();
}

void AppStartup::openPrinter(QObject *window, const QString &port)
{
    // Looks for a TULPrinter anywhere among the window's descendants (findChild searches
    // recursively by default). With no window, an empty port or no such child, nothing is set.
    QObject *printer = window && !port.isEmpty() ? window->findChild<TULPrinter *>() : nullptr;
    if (printer)
        printer->setProperty("printerPort", port);
}

QString AppStartup::usage()
{
    // Builds the same Parser as parseArguments, so the help text lists exactly the options that
    // are parsed.
    Parser p;
    return p.parser.helpText();
}

QString AppStartup::versionLine()
{
    // NUV_VERSION must expand to a string literal, because the two adjacent literals are joined at
    // compile time.
    return QStringLiteral("nuvconfig " NUV_VERSION);
}
