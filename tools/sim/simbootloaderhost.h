#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "simbootloader.h"
#include "simthread.h"

// Runs a SimBootloader on a pseudo-terminal of its own in a thread of its
// own, so that it answers while the caller's thread blocks in the upgrade.
// start() and stop() may be called from any thread but the simulator's.
class SimBootloaderHost : public QObject
{
    Q_OBJECT

public:
    explicit SimBootloaderHost(QObject *parent = nullptr);
    ~SimBootloaderHost() override;

    // Starts the thread and opens the pseudo-terminal; returns when the
    // device can be opened.
    bool start(QString *error = nullptr);
    // Closes the pseudo-terminal and ends the thread; does nothing when stopped.
    void stop();
    bool isRunning() const;
    QString devicePath() const;

    // The simulator lives in the host's thread: connect to its signals
    // (queued), call it through run(). Null while stopped.
    SimBootloader *bootloader() const;
    // Runs `fn` in the simulator's thread and waits for it.
    void run(const std::function<void(SimBootloader *)> &fn);

private:
    SimThread<SimBootloader> m_thread;
};
