#pragma once

#include <QObject>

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

signals:
    void signalReceived(int signum);

private:
    void readPipe();
    static void handler(int signum);

    QSocketNotifier *m_notifier = nullptr;
};
