/*
 * Forwards every call to a SimThread that owns a SimBootloader, so that the thread and the
 * simulator are created by start(), and ended by stop() or by destruction of the host.
 */
#include "simbootloaderhost.h"

#include "simbootloader.h"

SimBootloaderHost::SimBootloaderHost(QObject *parent) : QObject(parent) {}

SimBootloaderHost::~SimBootloaderHost()
{
    stop();
}

bool SimBootloaderHost::start(QString *error)
{
    return m_thread.start(QStringLiteral("simbootloader"), {}, error);
}

void SimBootloaderHost::stop()
{
    m_thread.stop();
}

bool SimBootloaderHost::isRunning() const
{
    return m_thread.isRunning();
}

QString SimBootloaderHost::devicePath() const
{
    return m_thread.devicePath();
}

SimBootloader *SimBootloaderHost::bootloader() const
{
    return m_thread.sim();
}

void SimBootloaderHost::run(const std::function<void(SimBootloader *)> &fn)
{
    m_thread.run(fn);
}
