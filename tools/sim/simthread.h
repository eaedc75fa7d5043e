#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>

#include <functional>

// A simulator object living in a thread of its own, so that it keeps the line
// going while the caller's thread blocks. `Sim` is a QObject with
// start(QString *error), stop() and devicePath(). start() and stop() may be
// called from any thread but the simulator's.
template <class Sim> class SimThread
{
public:
    SimThread() = default;
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;
    ~SimThread() { stop(); }

    // Makes the simulator, lets `setup` prepare it, moves it to a new thread
    // and opens its line there; returns when the device can be opened.
    bool start(const QString &threadName, const std::function<void(Sim *)> &setup, QString *error)
    {
        QMutexLocker lock(&m_mutex);
        if (m_thread) {
            if (error)
                *error = QStringLiteral("already running");
            return false;
        }
        auto *thread = new QThread;
        thread->setObjectName(threadName);
        auto *sim = new Sim;
        if (setup)
            setup(sim);
        sim->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, sim, &QObject::deleteLater);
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

    // Closes the line and ends the thread; does nothing when stopped.
    void stop()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_thread)
            return;
        Sim *sim = m_sim;
        QMetaObject::invokeMethod(
            sim, [sim] { sim->stop(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait(); // the simulator is deleted as the thread finishes
        delete m_thread;
        m_thread = nullptr;
        m_sim = nullptr;
        m_path.clear();
    }

    // Closes the line but keeps the simulator and its thread, as when the
    // adapter is pulled out of the station; does nothing when stopped.
    void closeLine()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sim)
            return;
        Sim *sim = m_sim;
        QMetaObject::invokeMethod(
            sim, [sim] { sim->stop(); }, Qt::BlockingQueuedConnection);
        m_path.clear();
    }

    // Opens a fresh line for the simulator kept by closeLine(); its device
    // path is a new one.
    bool reopenLine(QString *error)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sim) {
            if (error)
                *error = QStringLiteral("not running");
            return false;
        }
        Sim *sim = m_sim;
        bool ok = false;
        QString why;
        QString path;
        QMetaObject::invokeMethod(
            sim,
            [sim, &ok, &why, &path] {
                ok = sim->start(&why);
                path = sim->devicePath();
            },
            Qt::BlockingQueuedConnection);
        if (!ok) {
            if (error)
                *error = why;
            return false;
        }
        m_path = path;
        return true;
    }

    bool isRunning() const
    {
        QMutexLocker lock(&m_mutex);
        return m_thread != nullptr;
    }

    QString devicePath() const
    {
        QMutexLocker lock(&m_mutex);
        return m_path;
    }

    Sim *sim() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sim;
    }

    // Runs `fn` in the simulator's thread and waits for it.
    void run(const std::function<void(Sim *)> &fn)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sim)
            return;
        Sim *sim = m_sim;
        if (QThread::currentThread() == sim->thread()) {
            fn(sim);
            return;
        }
        QMetaObject::invokeMethod(
            sim, [sim, &fn] { fn(sim); }, Qt::BlockingQueuedConnection);
    }

    // Calls a thread-safe part of the simulator from this thread, while it cannot go away.
    template <class T> T direct(const std::function<T(Sim *)> &fn, const T &fallback) const
    {
        QMutexLocker lock(&m_mutex);
        return m_sim ? fn(m_sim) : fallback;
    }

private:
    mutable QMutex m_mutex;
    QThread *m_thread = nullptr;
    Sim *m_sim = nullptr;
    QString m_path;
};
