#include "simulatorhost.h"

#include "driversimulator.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

SimulatorHost::SimulatorHost(QObject *parent) : QObject(parent) {}

SimulatorHost::~SimulatorHost()
{
    stop();
}

bool SimulatorHost::start(const DriverProfile &profile, QString *error)
{
    QMutexLocker lock(&m_mutex);
    if (m_thread) {
        if (error)
            *error = QStringLiteral("already running");
        return false;
    }
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("nuvsim"));
    auto *sim = new DriverSimulator;
    sim->setDriver(profile);
    sim->moveToThread(thread);
    connect(thread, &QThread::finished, sim, &QObject::deleteLater);
    thread->start();

    bool ok = false;
    QString why;
    QMetaObject::invokeMethod(
        sim, [sim, &ok, &why] { ok = sim->start(&why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        thread->quit();
        thread->wait();
        delete thread;
        if (error)
            *error = why;
        return false;
    }
    m_thread = thread;
    m_sim = sim;
    m_path = sim->devicePath();
    return true;
}

void SimulatorHost::stop()
{
    QMutexLocker lock(&m_mutex);
    if (!m_thread)
        return;
    DriverSimulator *sim = m_sim;
    QMetaObject::invokeMethod(
        sim, [sim] { sim->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait(); // the simulator is deleted as the thread finishes
    delete m_thread;
    m_thread = nullptr;
    m_sim = nullptr;
    m_path.clear();
}

bool SimulatorHost::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_thread != nullptr;
}

QString SimulatorHost::devicePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

DriverSimulator *SimulatorHost::simulator() const
{
    QMutexLocker lock(&m_mutex);
    return m_sim;
}

void SimulatorHost::run(const std::function<void(DriverSimulator *)> &fn)
{
    QMutexLocker lock(&m_mutex);
    if (!m_sim)
        return;
    DriverSimulator *sim = m_sim;
    if (QThread::currentThread() == sim->thread()) {
        fn(sim);
        return;
    }
    QMetaObject::invokeMethod(
        sim, [sim, &fn] { fn(sim); }, Qt::BlockingQueuedConnection);
}

bool SimulatorHost::inject(const QString &spec, QString *error)
{
    bool ok = false;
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

QVector<quint8> SimulatorHost::commandLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_sim ? m_sim->commandLog() : QVector<quint8>();
}

QVector<SimRequest> SimulatorHost::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_sim ? m_sim->requestLog() : QVector<SimRequest>();
}

void SimulatorHost::clearLog()
{
    QMutexLocker lock(&m_mutex);
    if (m_sim)
        m_sim->clearLog();
}
