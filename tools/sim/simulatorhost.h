#pragma once

#include "driverprofile.h"
#include "simrequest.h"
#include "simthread.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class DriverSimulator;

// Runs a DriverSimulator in a thread of its own, so that it keeps answering
// while the caller's thread blocks (the firmware upgrade does). start() and
// stop() may be called from any thread but the simulator's own.
class SimulatorHost : public QObject
{
    Q_OBJECT

public:
    explicit SimulatorHost(QObject *parent = nullptr);
    ~SimulatorHost() override;

    // Starts the thread and opens the pseudo-terminal with `profile` plugged
    // in; returns when the device can be opened.
    bool start(const DriverProfile &profile = DriverProfile::defaultProfile(),
               QString *error = nullptr);
    // The same, with `setup` preparing the simulator before its line opens.
    // `threadName` names the simulator's thread (a log line may tell adapters apart by it).
    bool start(const std::function<void(DriverSimulator *)> &setup, QString *error = nullptr,
               const QString &threadName = QStringLiteral("nuvsim"));
    // Closes the pseudo-terminal and ends the thread; does nothing when stopped.
    void stop();
    bool isRunning() const;
    // The adapter pulled out of the station: the pseudo-terminal closes (the
    // configurator's port hangs up) while the simulator keeps its driver.
    void pullOut();
    // Put back: a new pseudo-terminal, devicePath() its new path.
    bool putBack(QString *error = nullptr);
    QString devicePath() const;

    // The simulator, living in the host's thread: connect to its signals
    // (queued to the receiver's thread); call its methods through run().
    // Null while stopped.
    DriverSimulator *simulator() const;
    // Runs `fn` in the simulator's thread and waits for it.
    void run(const std::function<void(DriverSimulator *)> &fn);

    // Conveniences over run().
    bool inject(const QString &spec, QString *error = nullptr);
    void unplug();
    void replug();
    void replug(const DriverProfile &profile);
    void setPaced(bool paced);
    void setThinkTime(int ms);
    // Thread-safe reads of the simulator's logs.
    QVector<quint8> commandLog() const;
    QVector<SimRequest> requestLog() const;
    void clearLog();

private:
    SimThread<DriverSimulator> m_thread;
};
