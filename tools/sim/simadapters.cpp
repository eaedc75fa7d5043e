/*
 * Runs one SimulatorHost per adapter and routes console lines to them by number. start opens each
 * host in order; with a link folder set, it also publishes each device path as a symlink that is
 * replaced in one step. Any failure stops everything. pull and return flip a per-adapter flag in
 * m_pulled while removing or re-pointing the link, and stop clears both for every adapter. execute
 * reads the adapter number and handles pull and return itself. Every other command goes to a
 * SimConsole run in the chosen host's thread.
 */
#include "simadapters.h"

#include "simconsole.h"
#include "simulatorhost.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

SimAdapters::SimAdapters(int count)
{
    for (int i = 0; i < count; ++i)
        m_hosts.push_back(std::make_unique<SimulatorHost>());
    // m_pulled is indexed in step with m_hosts; both hold count entries.
    m_pulled.assign(size_t(count), false);
}

SimAdapters::~SimAdapters()
{
    stop();
}

bool SimAdapters::start(const std::function<void(int, DriverSimulator *)> &setup, QString *error)
{
    for (int i = 0; i < count(); ++i) {
        const bool ok = m_hosts[size_t(i)]->start(
            [&setup, i](DriverSimulator *sim) {
                if (setup)
                    setup(i, sim);
            },
            error,
            count() > 1 ? QStringLiteral("adapter %1").arg(i + 1) : QStringLiteral("nuvsim"));
        if (!ok || (!m_linkDir.isEmpty() && !pointLink(i, error))) {
            // stop() goes over every host, so the adapters opened in earlier rounds are closed and
            // unlinked as well.
            stop();
            return false;
        }
    }
    return true;
}

void SimAdapters::stop()
{
    for (int i = 0; i < count(); ++i) {
        removeLink(i);
        m_hosts[size_t(i)]->stop();
        // Clearing the flag lets a later start find every adapter back in the station.
        m_pulled[size_t(i)] = false;
    }
}

QString SimAdapters::linkPath(int index) const
{
    if (m_linkDir.isEmpty())
        return QString();
    // Example: index 0 with folder /tmp/st gives /tmp/st/adapter1.
    return QDir(m_linkDir).absoluteFilePath(QStringLiteral("adapter%1").arg(index + 1));
}

QString SimAdapters::portPath(int index) const
{
    // Without a link folder, the configurator opens the pseudo-terminal path itself.
    return m_linkDir.isEmpty() ? m_hosts[size_t(index)]->devicePath() : linkPath(index);
}

bool SimAdapters::pointLink(int index, QString *error)
{
    const QString link = linkPath(index);
    // a new link renamed over the old one: an opener never finds the name missing
    const QByteArray temp = QFile::encodeName(QDir(m_linkDir).absoluteFilePath(
        QStringLiteral(".adapter%1.%2").arg(index + 1).arg(::getpid())));
    const QByteArray target = QFile::encodeName(m_hosts[size_t(index)]->devicePath());
    ::unlink(temp.constData());
    if (::symlink(target.constData(), temp.constData()) != 0 ||
        ::rename(temp.constData(), QFile::encodeName(link).constData()) != 0) {
        // errno is saved first because the unlink below may overwrite it.
        const int err = errno;
        ::unlink(temp.constData());
        if (error)
            *error = QStringLiteral("cannot link %1: %2")
                         .arg(link, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    return true;
}

void SimAdapters::removeLink(int index)
{
    if (!m_linkDir.isEmpty())
        ::unlink(QFile::encodeName(linkPath(index)).constData());
}

QString SimAdapters::pull(int index)
{
    // A second pull is refused, so the host is never pulled out twice.
    if (m_pulled[size_t(index)])
        return QStringLiteral("ERR adapter already pulled");
    // the name goes first, so that nobody opens it while the line closes
    removeLink(index);
    m_hosts[size_t(index)]->pullOut();
    m_pulled[size_t(index)] = true;
    return QStringLiteral("OK pulled");
}

QString SimAdapters::putBack(int index)
{
    if (!m_pulled[size_t(index)])
        return QStringLiteral("ERR adapter not pulled");
    QString error;
    SimulatorHost *host = m_hosts[size_t(index)].get();
    // If the host cannot reopen its line, the flag stays set and the adapter counts as pulled.
    if (!host->putBack(&error))
        return QStringLiteral("ERR ") + error;
    if (!m_linkDir.isEmpty() && !pointLink(index, &error)) {
        // no line without its name: it stays pulled
        host->pullOut();
        return QStringLiteral("ERR ") + error;
    }
    m_pulled[size_t(index)] = false;
    // With a link folder, the reported path is the same link name as before the pull, now pointing
    // at the new pseudo-terminal.
    return QStringLiteral("OK returned ") + portPath(index);
}

QString SimAdapters::help()
{
    return SimConsole::help() +
           QStringLiteral(" | pull | return; a number after the command names the adapter "
                          "(default 1), e.g. \"log 2\", \"fault 3 nack\"; pull takes the "
                          "adapter out of the station (its port vanishes), return puts it back "
                          "with the same driver");
}

QString SimAdapters::execute(const QString &line)
{
    const QString text = line.trimmed();
    // Example: "fault 3 nack" gives word "fault" and rest "3 nack".
    const int space = text.indexOf(QLatin1Char(' '));
    const QString word = space >= 0 ? text.left(space) : text;
    QString rest = space >= 0 ? text.mid(space + 1).trimmed() : QString();
    if (word.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("OK ") + help();
    int index = 0;
    // The digits must be followed by whitespace or the end, so "3nack" is not read as adapter 3.
    static const QRegularExpression number(QStringLiteral("^(\\d+)(\\s+|$)"));
    const QRegularExpressionMatch m = number.match(rest);
    if (m.hasMatch()) {
        bool ok = false;
        // For "3 nack", index becomes 2 and rest becomes "nack"; a number too large for int fails
        // toInt and gets the same error.
        index = m.captured(1).toInt(&ok) - 1;
        if (!ok || index < 0 || index >= count())
            return QStringLiteral("ERR no such adapter; adapters 1 to %1").arg(count());
        rest = rest.mid(m.capturedLength());
    }
    // Pull and return are handled here only when nothing follows the adapter number; "pull x" goes
    // to the console.
    if (rest.isEmpty() && word.compare(QLatin1String("pull"), Qt::CaseInsensitive) == 0)
        return pull(index);
    if (rest.isEmpty() && word.compare(QLatin1String("return"), Qt::CaseInsensitive) == 0)
        return putBack(index);
    // The line is rebuilt without the adapter number, so the console sees "fault nack".
    const QString command = rest.isEmpty() ? word : word + QLatin1Char(' ') + rest;
    // The reply stays this error unless the host actually runs the lambda.
    QString reply = QStringLiteral("ERR adapter not running");
    m_hosts[size_t(index)]->run(
        [&](DriverSimulator *sim) { reply = SimConsole(sim).execute(command); });
    return reply;
}

int SimAdapters::takeAdapterSuffix(QString *spec)
{
    // Only the last '@' counts: "nack@2" returns 2 and leaves "nack", while "nack@0" or "nack@x"
    // returns -1 and leaves spec unchanged.
    const int at = spec->lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return 0;
    bool ok = false;
    const int n = spec->mid(at + 1).toInt(&ok);
    if (!ok || n < 1)
        return -1;
    spec->truncate(at);
    return n;
}
