#pragma once

#include <QObject>
#include <QVector>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and the like into a Qt signal through a self-pipe, so
// the event loop can end cleanly. One instance per process.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }
    // Starts catching `signum`; false if it cannot.
    bool watch(int signum);
    // While held (a firmware upgrade, which a stop would strand half way) a
    // signal is told on standard error with `notice` the moment it arrives,
    // and passed on when the hold ends.
    void setHeldNotice(const QByteArray &notice);
    void setHeld(bool held);

signals:
    void signalReceived(int signum);
    // At the end of a hold, before signalReceived is passed on: each signal
    // that came while held, so that whoever held it can say so.
    void signalDeferred(int signum);

private:
    void readPipe();
    static void handler(int signum);

    QSocketNotifier *m_notifier = nullptr;
    QVector<int> m_held;
};
