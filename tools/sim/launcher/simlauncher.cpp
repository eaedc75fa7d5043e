/*
 * Runs the simulator as a child process and talks to it over pipes. The constructor starts it and
 * collects one "PORT " line per expected adapter from its stdout. Only after all of them arrive
 * does it fill the port list that ok() tests. console() writes one command line and reads one
 * reply line. stop() ends the process and is reached both from a failed start and from the
 * destructor.
 */
#include "simlauncher.h"

#include <QCoreApplication>

SimLauncher::SimLauncher(const QStringList &args)
{
    // Only stdout is read here; the child's stderr goes straight to this program's stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start the simulator ") + program();
        return;
    }
    // the simulator announces its device paths on its first lines
    const int wanted = adapterCount(args);
    QStringList ports;
    // Each wait allows up to 5 s for more output, so a child that keeps printing other lines
    // extends the search. Lines not starting with "PORT " are skipped, and "PORT /dev/pts/7"
    // yields "/dev/pts/7".
    while (ports.size() < wanted && (m_process.canReadLine() || m_process.waitForReadyRead(5000))) {
        while (ports.size() < wanted && m_process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT ")))
                ports << line.mid(5);
        }
    }
    if (ports.size() < wanted) {
        m_error = QStringLiteral("the simulator gave no port");
        stop();
        return;
    }
    m_ports = ports;
}

int SimLauncher::adapterCount(const QStringList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        QString value;
        if (args.at(i) == QLatin1String("--adapters") && i + 1 < args.size())
            value = args.at(i + 1);
        else if (args.at(i).startsWith(QLatin1String("--adapters=")))
            value = args.at(i).mid(11);
        else
            continue;
        bool ok = false;
        const int n = value.toInt(&ok);
        // Only the first --adapters counts. mid(11) drops "--adapters=", so "--adapters=3" gives
        // 3, while a non-number, zero or negative gives 1.
        return ok && n > 0 ? n : 1;
    }
    return 1;
}

SimLauncher::~SimLauncher()
{
    stop();
}

QString SimLauncher::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/nuvsim");
}

QString SimLauncher::console(const QByteArray &command)
{
    m_process.write(command + '\n');
    if (!m_process.waitForBytesWritten(2000))
        return QString();
    // Waits in 5 s steps until a whole line is buffered or no more data arrives.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    return QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

void SimLauncher::stop()
{
    // Returns at once when the process has ended, so repeated calls are harmless. Otherwise it
    // asks for termination, kills after 3 s, then waits for the process to finish.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}
