/*
 * Forwards each host operation to a SimThread that owns the DriverSimulator and its thread. Calls
 * that change the simulator go through run(), which blocks until the lambda has run in the
 * simulator's thread. The log reads use direct() instead, calling the simulator under the
 * SimThread mutex from the caller's thread. pullOut() and putBack() close and reopen the line
 * without ending the thread, so the simulator keeps its driver, while stop() ends both.
 */
#include "simulatorhost.h"

#include "driversimulator.h"

SimulatorHost::SimulatorHost(QObject *parent) : QObject(parent) {}

SimulatorHost::~SimulatorHost()
{
    stop();
}

bool SimulatorHost::start(const DriverProfile &profile, QString *error)
{
    // Capturing the profile by reference works because SimThread::start calls setup before it
    // returns.
    return m_thread.start(
        QStringLiteral("nuvsim"), [&profile](DriverSimulator *sim) { sim->setDriver(profile); },
        error);
}

bool SimulatorHost::start(const std::function<void(DriverSimulator *)> &setup, QString *error,
                          const QString &threadName)
{
    return m_thread.start(threadName, setup, error);
}

void SimulatorHost::stop()
{
    m_thread.stop();
}

void SimulatorHost::pullOut()
{
    m_thread.closeLine();
}

bool SimulatorHost::putBack(QString *error)
{
    return m_thread.reopenLine(error);
}

bool SimulatorHost::isRunning() const
{
    return m_thread.isRunning();
}

QString SimulatorHost::devicePath() const
{
    return m_thread.devicePath();
}

DriverSimulator *SimulatorHost::simulator() const
{
    return m_thread.sim();
}

void SimulatorHost::run(const std::function<void(DriverSimulator *)> &fn)
{
    m_thread.run(fn);
}

bool SimulatorHost::inject(const QString &spec, QString *error)
{
    bool ok = false;
    // While stopped, run() does nothing, so ok stays false and this text becomes the error.
    QString why = QStringLiteral("simulator not running");
    run([&](DriverSimulator *sim) { ok = sim->inject(spec, &why); });
    if (!ok && error)
        *error = why;
    return ok;
}

void SimulatorHost::unplug()
{
    run([](DriverSimulator *sim) { sim->unplug(); });
}

void SimulatorHost::replug()
{
    run([](DriverSimulator *sim) { sim->replug(); });
}

void SimulatorHost::replug(const DriverProfile &profile)
{
    run([&profile](DriverSimulator *sim) { sim->replug(profile); });
}

void SimulatorHost::setPaced(bool paced)
{
    run([paced](DriverSimulator *sim) { sim->setPaced(paced); });
}

void SimulatorHost::setThinkTime(int ms)
{
    run([ms](DriverSimulator *sim) { sim->setThinkTime(ms); });
}

// the logs are thread-safe: read them without a trip through the simulator's thread
QVector<quint8> SimulatorHost::commandLog() const
{
    return m_thread.direct<QVector<quint8>>([](DriverSimulator *sim) { return sim->commandLog(); },
                                            {});
}

QVector<SimRequest> SimulatorHost::requestLog() const
{
    return m_thread.direct<QVector<SimRequest>>(
        [](DriverSimulator *sim) { return sim->requestLog(); }, {});
}

void SimulatorHost::clearLog()
{
    // direct() needs a return value, so the bool is a dummy. When the simulator is stopped,
    // nothing is cleared.
    m_thread.direct<bool>(
        [](DriverSimulator *sim) {
            sim->clearLog();
            return true;
        },
        false);
}
