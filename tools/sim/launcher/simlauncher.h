#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The simulator as a program of its own (nuvsim, beside the running
// program), announcing its pseudo-terminal on its first line and steered
// through its console on standard input. It ends with this object.
class SimLauncher
{
public:
    // Starts the simulator with `args` and waits for its ports, one per
    // adapter (as many as an "--adapters K" in `args` asks for, else one).
    explicit SimLauncher(const QStringList &args);
    ~SimLauncher();
    SimLauncher(const SimLauncher &) = delete;
    SimLauncher &operator=(const SimLauncher &) = delete;

    // nuvsim beside this program.
    static QString program();

    // False, with error(), when it did not start or named no port (it is
    // then ended).
    bool ok() const { return !m_ports.isEmpty(); }
    QString error() const { return m_error; }
    // The first adapter's port.
    QString port() const { return m_ports.value(0); }
    // Every adapter's port, in adapter order.
    QStringList ports() const { return m_ports; }

    // One console command and its reply line; empty when none comes.
    QString console(const QByteArray &command);

    // The process, for whoever reads its replies as they come.
    QProcess *process() { return &m_process; }

private:
    static int adapterCount(const QStringList &args);
    void stop();

    QProcess m_process;
    QStringList m_ports;
    QString m_error;
};
