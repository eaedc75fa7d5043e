#include "nuvctloptions.h"

#include "logcategories.h"
#include "nuvctlexit.h"

#include <QSet>

namespace
{
struct CommandRule {
    const char *name;
    NuvctlOptions::Command command;
    bool needsFile;
    QSet<QString> options; // value options it takes besides --port, --json, --yes, --timeout
};

const CommandRule kCommands[] = {
    {"ports", NuvctlOptions::Command::Ports, false, {}},
    {"read", NuvctlOptions::Command::Read, false, {}},
    {"program",
     NuvctlOptions::Command::Program,
     true,
     {QStringLiteral("model"), QStringLiteral("index"), QStringLiteral("description")}},
    {"lot",
     NuvctlOptions::Command::Lot,
     true,
     {QStringLiteral("model"), QStringLiteral("index"), QStringLiteral("description"),
      QStringLiteral("lot"), QStringLiteral("qty"), QStringLiteral("printer")}},
    {"upgrade", NuvctlOptions::Command::Upgrade, true, {}},
};

const QSet<QString> kValueOptions = {
    QStringLiteral("port"),        QStringLiteral("model"),   QStringLiteral("index"),
    QStringLiteral("description"), QStringLiteral("lot"),     QStringLiteral("qty"),
    QStringLiteral("printer"),     QStringLiteral("timeout"), QStringLiteral("log")};

bool positiveNumber(const QString &text, int max, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 1 || v > max)
        return false;
    *out = v;
    return true;
}
} // namespace

NuvctlOptions NuvctlOptions::parse(const QStringList &arguments)
{
    NuvctlOptions o;
    // a usage error is reported the way the results were asked for
    o.json = arguments.contains(QStringLiteral("--json"));
    QStringList positional;
    QSet<QString> given;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        if (arg == QLatin1String("--yes") || arg == QLatin1String("-y")) {
            o.yes = true;
            continue;
        }
        if (arg == QLatin1String("--bootloader")) {
            o.bootloader = true;
            continue;
        }
        if (arg == QLatin1String("--verbose")) {
            o.verbose = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
                o.error = QStringLiteral("unknown option %1").arg(arg);
                return o;
            }
            positional << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasValue = true;
        }
        if (!kValueOptions.contains(name)) {
            o.error = QStringLiteral("unknown option --%1").arg(name);
            return o;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                o.error = QStringLiteral("--%1 needs a value").arg(name);
                return o;
            }
            value = arguments.at(++i);
        }
        if (given.contains(name)) {
            o.error = QStringLiteral("--%1 given twice").arg(name);
            return o;
        }
        given.insert(name);
        if (name == QLatin1String("port")) {
            o.port = value;
        } else if (name == QLatin1String("model")) {
            o.model = value;
        } else if (name == QLatin1String("index")) {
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
            o.logRules = LogRules::fromOption(value, &why);
            if (o.logRules.isEmpty()) {
                o.error = why;
                return o;
            }
        } else if (name == QLatin1String("timeout")) {
            if (!positiveNumber(value, 86400, &o.timeoutSeconds)) {
                o.error = QStringLiteral("--timeout takes whole seconds from 1");
                return o;
            }
        }
        if (value.isEmpty()) {
            o.error = QStringLiteral("--%1 needs a value").arg(name);
            return o;
        }
    }
    if (o.help || o.version)
        return o;
    if (positional.isEmpty()) {
        o.error = QStringLiteral("no command given");
        return o;
    }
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
    if (rule->needsFile) {
        if (positional.isEmpty()) {
            o.error = QStringLiteral("%1 needs a file").arg(command);
            return o;
        }
        o.file = positional.takeFirst();
    }
    if (!positional.isEmpty()) {
        o.error = QStringLiteral("unexpected argument %1").arg(positional.first());
        return o;
    }
    for (const QString &name : given) {
        if (name != QLatin1String("port") && name != QLatin1String("timeout") &&
            !rule->options.contains(name)) {
            o.error = QStringLiteral("%1 takes no --%2").arg(command, name);
            return o;
        }
    }
    if (!o.description.isEmpty() && (!o.model.isEmpty() || o.index > 0)) {
        o.error = QStringLiteral("--description excludes --model and --index");
        return o;
    }
    if (o.index > 0 && o.model.isEmpty()) {
        o.error = QStringLiteral("--index needs --model");
        return o;
    }
    if (o.bootloader && o.command != Command::Upgrade) {
        o.error = QStringLiteral("%1 takes no --bootloader").arg(command);
        return o;
    }
    // no driver answers on a line held by its bootloader: the port must be named
    if (o.bootloader && o.port.isEmpty()) {
        o.error = QStringLiteral("upgrade --bootloader needs --port");
        return o;
    }
    if (o.command == Command::Lot && (o.lot.isEmpty() || o.qty == 0)) {
        o.error = QStringLiteral("lot needs --lot NAME and --qty N");
        return o;
    }
    return o;
}

QString NuvctlOptions::commandName(Command c)
{
    for (const CommandRule &s : kCommands)
        if (s.command == c)
            return QString::fromLatin1(s.name);
    return QString();
}

int NuvctlOptions::driverTimeoutMs() const
{
    if (timeoutSeconds > 0)
        return timeoutSeconds * 1000;
    return command == Command::Lot ? 0 : 10000;
}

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
               "\n"
               "Options:\n"
               "  --port NAME          look only on this serial port; usb:SERIAL: the USB\n"
               "                       adapter of this serial number\n"
               "  --model M            the configuration of model M in FILE ...\n"
               "  --index N            ... the Nth of that model, from 1 (default 1)\n"
               "  --description TEXT   the configuration of this description in FILE\n"
               "  --printer PORT       lot: print labels on the printer at PORT\n"
               "  --timeout SECONDS    wait this long for a driver (default 10; a lot waits\n"
               "                       for each next driver as long as it takes)\n"
               "  --json               results as one JSON object per line\n"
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
