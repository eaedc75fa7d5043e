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
// With a link folder each adapter's port is also a fixed symlink there, as
// /dev/serial/by-id names are, that follows the adapter when it is pulled out
// ("pull N") and put back ("return N") on a new pseudo-terminal.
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

    // Before start(): keep a symlink DIR/adapter<i> (i from 1) to each
    // adapter's pseudo-terminal while it is in the station.
    void setLinkDir(const QString &dir) { m_linkDir = dir; }
    QString linkPath(int index) const;
    // 0-based: what the configurator opens, the link when there is one.
    QString portPath(int index) const;
    bool isPulled(int index) const { return m_pulled[size_t(index)]; }

    // Opens every adapter's line in turn, `setup(index, sim)` preparing each
    // first; on failure those opened are closed again.
    bool start(const std::function<void(int, DriverSimulator *)> &setup, QString *error);
    // Closes every line and removes the links.
    void stop();

    // One console line, run in the named adapter's thread; one reply line.
    QString execute(const QString &line);
    static QString help();

    // Takes a trailing "@N" (1-based adapter) off a fault spec; 0 when none,
    // -1 when N is not a whole number from 1.
    static int takeAdapterSuffix(QString *spec);

private:
    QString pull(int index);
    QString putBack(int index);
    // Points adapter `index`'s link at its present device path in one step.
    bool pointLink(int index, QString *error);
    void removeLink(int index);

    QString m_linkDir;
    std::vector<bool> m_pulled;
    std::vector<std::unique_ptr<SimulatorHost>> m_hosts;
};
