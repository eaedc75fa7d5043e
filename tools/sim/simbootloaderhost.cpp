#include "simbootloaderhost.h"

#include "simbootloader.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

SimBootloaderHost::SimBootloaderHost(QObject *parent) : QObject(parent) {}

SimBootloaderHost::~SimBootloaderHost()
{
    stop();
}

bool SimBootloaderHost::start(QString *error)
{
    QMutexLocker lock(&m_mutex);
    if (m_thread) {
        if (error)
            *error = QStringLiteral("already running");
        return false;
    }
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("simbootloader"));
    auto *sim = new SimBootloader;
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

void SimBootloaderHost::stop()
{
    QMutexLocker lock(&m_mutex);
    if (!m_thread)
        return;
    SimBootloader *sim = m_sim;
    QMetaObject::invokeMethod(
        sim, [sim] { sim->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait(); // the simulator is deleted as the thread finishes
    delete m_thread;
    m_thread = nullptr;
    m_sim = nullptr;
    m_path.clear();
}

bool SimBootloaderHost::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_thread != nullptr;
}

QString SimBootloaderHost::devicePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

SimBootloader *SimBootloaderHost::bootloader() const
{
    QMutexLocker lock(&m_mutex);
    return m_sim;
}

void SimBootloaderHost::run(const std::function<void(SimBootloader *)> &fn)
{
    SimBootloader *sim = bootloader();
    if (!sim)
        return;
    QMetaObject::invokeMethod(
        sim, [sim, &fn] { fn(sim); }, Qt::BlockingQueuedConnection);
}
