/*
 * Takes one console line, splits it into a case-insensitive command word and the rest, and turns
 * it into a call on the DriverSimulator. It then returns a single reply line, starting with "OK"
 * or "ERR". Commands that take no argument are refused when text follows them; they fall through
 * to the unknown-command reply.
 */
#include "simconsole.h"

#include "driversimulator.h"
#include "simbootloader.h"

#include <QStringList>

QString SimConsole::help()
{
    return QStringLiteral("commands: unplug | replug [FILE] | next | fault SPEC | clear | log | "
                          "bootlog | first | status | help");
}

QString SimConsole::execute(const QString &line)
{
    const QString text = line.trimmed();
    // Only the first space splits the line, e.g. "Fault  nack:cmd=READVOLT" gives word "fault"
    // and, after trimming, rest "nack:cmd=READVOLT".
    const int space = text.indexOf(QLatin1Char(' '));
    const QString word = (space >= 0 ? text.left(space) : text).toLower();
    const QString rest = space >= 0 ? text.mid(space + 1).trimmed() : QString();
    QString error;

    if (word == QLatin1String("unplug") && rest.isEmpty()) {
        m_sim->unplug();
        return QStringLiteral("OK unplugged");
    }
    // Builds the fault directly rather than parsing text, so the rest is taken whole as a file
    // name; an empty rest gives a replug with no driver file.
    if (word == QLatin1String("replug")) {
        if (!m_sim->inject(SimFault::replug(rest), &error))
            return QStringLiteral("ERR ") + error;
        return QStringLiteral("OK plugged ") + m_sim->driver().identity();
    }
    if (word == QLatin1String("next") && rest.isEmpty()) {
        if (!m_sim->plugNextLotDriver())
            return QStringLiteral("ERR no further driver in the lot");
        return QStringLiteral("OK plugged ") + m_sim->driver().identity();
    }
    // Here the rest goes through the fault text parser, so its error text becomes the reply after
    // "ERR ".
    if (word == QLatin1String("fault") && !rest.isEmpty()) {
        if (!m_sim->inject(rest, &error))
            return QStringLiteral("ERR ") + error;
        return QStringLiteral("OK");
    }
    if (word == QLatin1String("clear") && rest.isEmpty()) {
        m_sim->clearFaults();
        return QStringLiteral("OK");
    }
    if (word == QLatin1String("log") && rest.isEmpty()) {
        QStringList names;
        for (quint8 code : m_sim->commandLog())
            names << SimRequest::commandName(code);
        return QStringLiteral("OK ") + names.join(QLatin1Char(' '));
    }
    if (word == QLatin1String("first") && rest.isEmpty()) {
        // when the first request came, on the monotonic clock every process shares
        const qint64 ms = m_sim->firstRequestMs();
        return ms < 0 ? QStringLiteral("OK none") : QStringLiteral("OK %1").arg(ms);
    }
    if (word == QLatin1String("bootlog") && rest.isEmpty()) {
        // the bootloader's commands, as two hexadecimal digits each
        QStringList codes;
        // Each code is padded to two hexadecimal digits, e.g. 0x21 gives "21" and 0x0b gives "0b".
        for (quint8 code : m_sim->bootloader()->chip().commandLog())
            codes << QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
        return QStringLiteral("OK ") + codes.join(QLatin1Char(' '));
    }
    if (word == QLatin1String("status") && rest.isEmpty()) {
        QStringList faults;
        for (const SimFault &f : m_sim->faults())
            faults << f.toString();
        // The first arg() fills %1 to %4 in one call, then %5 takes the jump count and %6 either "
        // bootloader" or nothing, e.g. "OK /dev/pts/3 plugged driver=... faults=[] jumps=2
        // bootloader".
        return QStringLiteral("OK %1 %2 driver=%3 faults=[%4] jumps=%5%6")
            // no line while the adapter is out of the station
            .arg(m_sim->isRunning() ? m_sim->devicePath() : QStringLiteral("pulled"),
                 m_sim->isPlugged() ? QStringLiteral("plugged") : QStringLiteral("unplugged"),
                 m_sim->driver().identity(), faults.join(QLatin1Char(' ')))
            .arg(m_sim->jumpRequests())
            .arg(m_sim->inBootloader() ? QStringLiteral(" bootloader") : QString());
    }
    if (word == QLatin1String("help"))
        return QStringLiteral("OK ") + help();
    // The reply echoes the whole trimmed line, not only the first word, followed by the help text.
    return QStringLiteral("ERR unknown command \"%1\"; ").arg(text) + help();
}
