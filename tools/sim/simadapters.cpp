#include "simadapters.h"

#include "simconsole.h"
#include "simulatorhost.h"

#include <QRegularExpression>

SimAdapters::SimAdapters(int count)
{
    for (int i = 0; i < count; ++i)
        m_hosts.push_back(std::make_unique<SimulatorHost>());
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
            error);
        if (!ok) {
            stop();
            return false;
        }
    }
    return true;
}

void SimAdapters::stop()
{
    for (auto &host : m_hosts)
        host->stop();
}

QString SimAdapters::help()
{
    return SimConsole::help() +
           QStringLiteral("; a number after the command names the adapter (default 1), "
                          "e.g. \"log 2\", \"fault 3 nack\"");
}

QString SimAdapters::execute(const QString &line)
{
    const QString text = line.trimmed();
    const int space = text.indexOf(QLatin1Char(' '));
    const QString word = space >= 0 ? text.left(space) : text;
    QString rest = space >= 0 ? text.mid(space + 1).trimmed() : QString();
    if (word.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("OK ") + help();
    int index = 0;
    static const QRegularExpression number(QStringLiteral("^(\\d+)(\\s+|$)"));
    const QRegularExpressionMatch m = number.match(rest);
    if (m.hasMatch()) {
        bool ok = false;
        index = m.captured(1).toInt(&ok) - 1;
        if (!ok || index < 0 || index >= count())
            return QStringLiteral("ERR no such adapter; adapters 1 to %1").arg(count());
        rest = rest.mid(m.capturedLength());
    }
    const QString command = rest.isEmpty() ? word : word + QLatin1Char(' ') + rest;
    QString reply = QStringLiteral("ERR adapter not running");
    m_hosts[size_t(index)]->run(
        [&](DriverSimulator *sim) { reply = SimConsole(sim).execute(command); });
    return reply;
}

int SimAdapters::takeAdapterSuffix(QString *spec)
{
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
