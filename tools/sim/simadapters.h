#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DriverSimulator;
class SimulatorHost;

// Several programming adapters in one process, as on a station with several
// fixtures: each its own simulator on its own pseudo-terminal and thread, so
// that one adapter's paced line never holds up another's. Console lines name
// an adapter by the number after the command ("log 2"); adapter 1 when none.
class SimAdapters
{
public:
    explicit SimAdapters(int count);
    ~SimAdapters();
    SimAdapters(const SimAdapters &) = delete;
    SimAdapters &operator=(const SimAdapters &) = delete;

    int count() const { return int(m_hosts.size()); }
    // 0-based.
    SimulatorHost *adapter(int index) const { return m_hosts[size_t(index)].get(); }

    // Opens every adapter's line in turn, `setup(index, sim)` preparing each
    // first; on failure those opened are closed again.
    bool start(const std::function<void(int, DriverSimulator *)> &setup, QString *error);
    void stop();

    // One console line, run in the named adapter's thread; one reply line.
    QString execute(const QString &line);
    static QString help();

    // Takes a trailing "@N" (1-based adapter) off a fault spec; 0 when none,
    // -1 when N is not a whole number from 1.
    static int takeAdapterSuffix(QString *spec);

private:
    std::vector<std::unique_ptr<SimulatorHost>> m_hosts;
};
