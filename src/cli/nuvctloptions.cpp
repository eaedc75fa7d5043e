/*
 * Turns nuvctl's arguments into a NuvctlOptions value in two passes. First, QCommandLineParser
 * accepts every flag and every value option for any command. Then parse() checks the values, finds
 * the command in kCommands and refuses options that command does not take. Each check stops at the
 * first fault and leaves its message in error. The command is set as soon as it is known, so a
 * usage error can name it. commandName and parse read the same command table, and usage appends
 * the exit code table.
 */
#include "nuvctloptions.h"

#include "logcategories.h"
#include "nuvctlexit.h"

#include <QCommandLineParser>
#include <QSet>

namespace
{
// One row per command: the word typed, its enum value, the name its single positional argument has
// in the "needs" message, and the value options it takes beyond the common ones.
struct CommandRule {
    const char *name;
    NuvctlOptions::Command command;
    const char *argument;  // its file or barcode; null: none
    QSet<QString> options; // value options it takes besides those every command takes
};

// Taken by every command that talks to a driver. history's row leaves them out, so it takes only
// the common options.
const QSet<QString> kDriverOptions = {QStringLiteral("port"), QStringLiteral("timeout")};

// Searched by name in parse and by enum value in commandName. Both lookups walk every row, so each
// name and each enum value appears once.
const CommandRule kCommands[] = {
    {"ports", NuvctlOptions::Command::Ports, nullptr, kDriverOptions},
    {"read", NuvctlOptions::Command::Read, nullptr, kDriverOptions},
    {"program", NuvctlOptions::Command::Program, "a file",
     kDriverOptions + QSet<QString>{QStringLiteral("model"), QStringLiteral("index"),
                                    QStringLiteral("description")}},
    {"lot", NuvctlOptions::Command::Lot, "a file",
     kDriverOptions + QSet<QString>{QStringLiteral("model"), QStringLiteral("index"),
                                    QStringLiteral("description"), QStringLiteral("lot"),
                                    QStringLiteral("qty"), QStringLiteral("printer")}},
    {"upgrade", NuvctlOptions::Command::Upgrade, "a file", kDriverOptions},
    {"history", NuvctlOptions::Command::History, "a barcode", {}},
};

// Taken by every command: where the station keeps things, and what it says.
const QStringList kCommonValueOptions = {QStringLiteral("log"), QStringLiteral("data-folder"),
                                         QStringLiteral("records"), QStringLiteral("settings")};
// Every value option the parser knows, for any command. Whether a given command takes an option is
// decided after parsing, from CommandRule::options and kCommonValueOptions.
const QStringList kValueOptions = {
    QStringLiteral("port"),        QStringLiteral("model"),   QStringLiteral("index"),
    QStringLiteral("description"), QStringLiteral("lot"),     QStringLiteral("qty"),
    QStringLiteral("printer"),     QStringLiteral("timeout"), QStringLiteral("log"),
    QStringLiteral("data-folder"), QStringLiteral("records"), QStringLiteral("settings")};

// Returns true and sets *out only for a whole number from 1 to max. Inputs such as "0", "-3",
// "12a" or a number above max return false and leave *out untouched.
bool positiveNumber(const QString &text, int max, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 1 || v > max)
        return false;
    *out = v;
    return true;
}

// How an unknown option was written: "--force", "-x".
QString writtenAs(const QString &name, const QStringList &arguments)
{
    // The parser reports unknown names without dashes. The long form is chosen only when "--name"
    // or "--name=..." appears literally among the arguments; otherwise the name came from
    // compacted short options. Example: "-xf" is reported as "-x".
    const QString longForm = QStringLiteral("--") + name;
    for (const QString &a : arguments)
        if (a == longForm || a.startsWith(longForm + QLatin1Char('=')))
            return longForm;
    return QStringLiteral("-") + name;
}
} // namespace

NuvctlOptions NuvctlOptions::parse(const QStringList &arguments)
{
    NuvctlOptions o;
    // a usage error is reported the way the results were asked for
    o.json = arguments.contains(QStringLiteral("--json"));
    QCommandLineParser parser;
    // Compacted mode reads "-hy" as -h and -y, and never reads a single-dash word as a long
    // option: "-help" becomes -h, -e, -l and -p, so it fails as unknown.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // These flags take no value; later only their presence is read, with isSet.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    parser.addOption({QStringLiteral("version"), QString()});
    parser.addOption({QStringLiteral("json"), QString()});
    parser.addOption({{QStringLiteral("y"), QStringLiteral("yes")}, QString()});
    parser.addOption({QStringLiteral("bootloader"), QString()});
    parser.addOption({QStringLiteral("verbose"), QString()});
    parser.addOption({QStringLiteral("dry-run"), QString()});
    parser.addOption({QStringLiteral("no-correct"), QString()});
    // Every value option is registered for every command so the parser never refuses one as
    // unknown; which command takes which is checked after parsing.
    for (const QString &name : kValueOptions)
        parser.addOption({name, QString(), QStringLiteral("VALUE")});
    // the program name first, as the parser expects it
    if (!parser.parse(QStringList{QStringLiteral("nuvctl")} + arguments)) {
        // the command, if the first word is one: a usage error names it
        for (const QString &a : arguments) {
            // Dash words are skipped. The loop looks at the first other word and then ends,
            // whether or not that word names a command. In "--port X program f", the word looked
            // at is X, so the command stays unset.
            if (a.startsWith(QLatin1Char('-')))
                continue;
            for (const CommandRule &s : kCommands)
                if (a == QLatin1String(s.name))
                    o.command = s.command;
            break;
        }
        // Messages in order of priority: an unknown option first, then a value option given last
        // with nothing after it, then the parser's own text. Example: "read --port" gives "--port
        // needs a value".
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            o.error =
                QStringLiteral("unknown option %1").arg(writtenAs(unknown.first(), arguments));
        } else if (arguments.last().startsWith(QLatin1String("--")) &&
                   kValueOptions.contains(arguments.last().mid(2))) {
            o.error = QStringLiteral("%1 needs a value").arg(arguments.last());
        } else {
            o.error = parser.errorText();
        }
        return o;
    }
    // the command known early: a usage error names it
    for (const CommandRule &s : kCommands)
        if (parser.positionalArguments().value(0) == QLatin1String(s.name))
            o.command = s.command;
    // Past the parser's check, flags are only read here; whether they suit the command is checked
    // after the command is found.
    o.help = parser.isSet(QStringLiteral("help"));
    o.version = parser.isSet(QStringLiteral("version"));
    o.json = o.json || parser.isSet(QStringLiteral("json"));
    o.yes = parser.isSet(QStringLiteral("yes"));
    o.bootloader = parser.isSet(QStringLiteral("bootloader"));
    o.verbose = parser.isSet(QStringLiteral("verbose"));
    o.dryRun = parser.isSet(QStringLiteral("dry-run"));
    o.noCorrect = parser.isSet(QStringLiteral("no-correct"));
    // Collects the value options actually set, so they can be checked against the command's rule
    // once the command is known.
    QSet<QString> given;
    for (const QString &name : kValueOptions) {
        if (!parser.isSet(name))
            continue;
        const QStringList values = parser.values(name);
        // values is never empty here, because isSet was true.
        const QString value = values.constFirst();
        // another option where the value belongs means the value is missing
        if (value.isEmpty() || value.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("--%1 needs a value").arg(name);
            return o;
        }
        // a lot and an upgrade run over every fixture named
        const bool severalPorts = name == QLatin1String("port") &&
                                  (o.command == Command::Lot || o.command == Command::Upgrade);
        // Repeated value options are refused, except --port for lot and upgrade. o.command was set
        // from the positional arguments before this loop, so the rule holds wherever the command
        // stands among the options.
        if (values.size() > 1 && !severalPorts) {
            o.error = QStringLiteral("--%1 given twice").arg(name);
            return o;
        }
        given.insert(name);
        // o.port keeps the first port and o.ports keeps all of them in order. Each port is checked
        // here, because the check above saw only the first. Example: "--port A --port A" fails as
        // "--port A given twice".
        if (name == QLatin1String("port")) {
            o.port = value;
            for (const QString &port : values) {
                if (port.isEmpty() || port.startsWith(QLatin1String("--"))) {
                    o.error = QStringLiteral("--port needs a value");
                    return o;
                }
                if (o.ports.contains(port)) {
                    o.error = QStringLiteral("--port %1 given twice").arg(port);
                    return o;
                }
                o.ports << port;
            }
        } else if (name == QLatin1String("model")) {
            o.model = value;
        } else if (name == QLatin1String("index")) {
            // o.index stays 0 unless it is given, and the checks further down read 0 as "no
            // index".
            if (!positiveNumber(value, 1000000, &o.index)) {
                o.error = QStringLiteral("--index takes a whole number from 1");
                return o;
            }
        } else if (name == QLatin1String("description")) {
            o.description = value;
        } else if (name == QLatin1String("lot")) {
            o.lot = value;
        } else if (name == QLatin1String("qty")) {
            // the controller counts a lot in a short
            if (!positiveNumber(value, 32767, &o.qty)) {
                o.error = QStringLiteral("--qty takes a whole number from 1 to 32767");
                return o;
            }
        } else if (name == QLatin1String("printer")) {
            o.printer = value;
        } else if (name == QLatin1String("log")) {
            QString why;
            // An empty rule set means the text was refused, and why carries the reason.
            o.logRules = LogRules::fromOption(value, &why);
            if (o.logRules.isEmpty()) {
                o.error = why;
                return o;
            }
        } else if (name == QLatin1String("timeout")) {
            // The limit is a day. driverTimeoutMs multiplies by 1000, so 86400 gives 86400000 ms,
            // which still fits in an int.
            if (!positiveNumber(value, 86400, &o.timeoutSeconds)) {
                o.error = QStringLiteral("--timeout takes whole seconds from 1");
                return o;
            }
        } else if (name == QLatin1String("data-folder")) {
            o.dataFolder = value;
        } else if (name == QLatin1String("records")) {
            o.records = value;
        } else if (name == QLatin1String("settings")) {
            o.settingsFile = value;
        }
    }
    // Help and version need no command, so parse returns before the positional checks. It returns
    // after the option values, so a bad value still reports its error.
    if (o.help || o.version)
        return o;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        o.error = QStringLiteral("no command given");
        return o;
    }
    // The first positional word is the command. QCommandLineParser gathers positional words
    // wherever they stand, so options may come before or after it.
    const QString command = positional.takeFirst();
    const CommandRule *rule = nullptr;
    for (const CommandRule &s : kCommands)
        if (command == QLatin1String(s.name))
            rule = &s;
    if (!rule) {
        o.error = QStringLiteral("unknown command %1").arg(command);
        return o;
    }
    o.command = rule->command;
    // A command with an argument takes exactly one word: the barcode for history, the file for the
    // others.
    if (rule->argument) {
        if (positional.isEmpty()) {
            o.error = QStringLiteral("%1 needs %2").arg(command, QLatin1String(rule->argument));
            return o;
        }
        (o.command == Command::History ? o.barcode : o.file) = positional.takeFirst();
    }
    // Any further word is refused, including a second file.
    if (!positional.isEmpty()) {
        o.error = QStringLiteral("unexpected argument %1").arg(positional.first());
        return o;
    }
    // Example: "history 123 --port X" fails with "history takes no --port", because history's rule
    // allows only the common options.
    for (const QString &name : given) {
        if (!kCommonValueOptions.contains(name) && !rule->options.contains(name)) {
            o.error = QStringLiteral("%1 takes no --%2").arg(command, name);
            return o;
        }
    }
    // There are three ways to choose a configuration: a description alone, a model with an
    // optional index, or neither.
    if (!o.description.isEmpty() && (!o.model.isEmpty() || o.index > 0)) {
        o.error = QStringLiteral("--description excludes --model and --index");
        return o;
    }
    if (o.index > 0 && o.model.isEmpty()) {
        o.error = QStringLiteral("--index needs --model");
        return o;
    }
    // --bootloader is checked against the command first, so a wrong command reports that fault
    // before the missing port.
    if (o.bootloader && o.command != Command::Upgrade) {
        o.error = QStringLiteral("%1 takes no --bootloader").arg(command);
        return o;
    }
    // no driver answers on a line held by its bootloader: the port must be named
    if (o.bootloader && o.port.isEmpty()) {
        o.error = QStringLiteral("upgrade --bootloader needs --port");
        return o;
    }
    // --dry-run is accepted only for program and lot.
    if (o.dryRun && o.command != Command::Program && o.command != Command::Lot) {
        o.error = QStringLiteral("%1 takes no --dry-run").arg(command);
        return o;
    }
    // --no-correct is accepted only for read.
    if (o.noCorrect && o.command != Command::Read) {
        o.error = QStringLiteral("%1 takes no --no-correct").arg(command);
        return o;
    }
    // Several ports pass the loop above only for lot and upgrade, and dry-run only for program and
    // lot, so lot is the one command this message can mean.
    if (o.dryRun && o.ports.size() > 1) {
        o.error = QStringLiteral("lot --dry-run reads one driver: give one --port");
        return o;
    }
    // positiveNumber refuses 0, so a qty of 0 can only mean --qty was not given.
    if (o.command == Command::Lot && (o.lot.isEmpty() || o.qty == 0)) {
        o.error = QStringLiteral("lot needs --lot NAME and --qty N");
        return o;
    }
    return o;
}

// Returns an empty string for a command with no row in kCommands; main turns that into a null
// "command" in its JSON usage error.
QString NuvctlOptions::commandName(Command c)
{
    for (const CommandRule &s : kCommands)
        if (s.command == c)
            return QString::fromLatin1(s.name);
    return QString();
}

// An explicit --timeout wins. Otherwise a lot gets 0, which the usage text describes as waiting as
// long as it takes, and every other command gets 10000 ms. Example: --timeout 30 gives 30000.
int NuvctlOptions::driverTimeoutMs() const
{
    if (timeoutSeconds > 0)
        return timeoutSeconds * 1000;
    return command == Command::Lot ? 0 : 10000;
}

// The help text ends with the exit code list from NuvctlExit::table(), which is built from the
// same kRows table that name() reads.
QString NuvctlOptions::usage()
{
    return QStringLiteral(
               "Usage: nuvctl COMMAND [OPTIONS]\n"
               "The LED driver station without a window.\n"
               "\n"
               "Commands:\n"
               "  ports                        the serial ports: USB identity, whether taken, "
               "a driver\n"
               "  read                         the connected driver's identity, counters and "
               "settings\n"
               "  program FILE                 one configuration of FILE (.ecfg or a JSON list) "
               "into the\n"
               "                               driver, checked by a verification read\n"
               "  lot FILE --lot NAME --qty N  a lot: each driver programmed, checked, logged "
               "and labelled\n"
               "  upgrade FILE.hex             the driver's firmware\n"
               "  upgrade FILE.hex --bootloader --port NAME\n"
               "                               the firmware of a unit already in its "
               "bootloader\n"
               "                               (blank, or left there by a cut upgrade)\n"
               "  history BARCODE              the production records of one driver, newest "
               "first\n"
               "                               (as nuvconfig prints them; exit 0 found, 1 not\n"
               "                               found, 3 no store to read)\n"
               "\n"
               "Options:\n"
               "  --port NAME          look only on this serial port; usb:SERIAL: the USB\n"
               "                       adapter of this serial number; lot: once per\n"
               "                       fixture, every fixture programming the one lot;\n"
               "                       upgrade: once per fixture, every unit upgraded at\n"
               "                       once\n"
               "  --model M            the configuration of model M in FILE ...\n"
               "  --index N            ... the Nth of that model, from 1 (default 1)\n"
               "  --description TEXT   the configuration of this description in FILE\n"
               "  --printer PORT       lot: print labels on the printer at PORT\n"
               "  --timeout SECONDS    wait this long for a driver (default 10; a lot waits\n"
               "                       for each next driver as long as it takes)\n"
               "  --dry-run            program, lot: read the driver and show what would be\n"
               "                       written and compared; nothing is written\n"
               "  --no-correct         read: report what the family rules would correct,\n"
               "                       write nothing (incoming inspection)\n"
               "  --bootloader         upgrade: the unit on --port is already in its\n"
               "                       bootloader; no driver is read, no jump is asked\n"
               "  --data-folder DIR    the lot logs and production records in DIR, not in the\n"
               "                       data folder the settings name\n"
               "  --records STORE      the records store: postgresql://user@host[:port]/db or\n"
               "                       an SQLite file, instead of the settings' store\n"
               "  --settings FILE      the settings in this INI file, not the user's\n"
               "  --json               results as one JSON object per line; progress as JSON\n"
               "                       lines on standard error\n"
               "  -y, --yes            answer the station's questions with \"go on\"; without "
               "it a\n"
               "                       question ends the run with exit code 10\n"
               "  --verbose            every diagnostic line on standard error\n"
               "  --log RULES          the diagnostic lines shown, such as\n"
               "                       \"nuv.link.debug=true;nuv.firmware=true\" (default:\n"
               "                       warnings and worse; QT_LOGGING_RULES decides last)\n"
               "  -h, --help           this text\n"
               "  --version            the version\n"
               "\n"
               "Results go to standard output; progress and prompts to standard error.\n"
               "\n"
               "Exit codes:\n") +
           NuvctlExit::table();
}
