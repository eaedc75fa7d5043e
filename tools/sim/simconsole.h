#pragma once

#include <QString>

class DriverSimulator;

// Text commands that steer a running simulator, one per line (nuvsim reads
// them from its standard input):
//   unplug | replug [FILE] | next | fault SPEC | clear | log | bootlog | status | help
// Each command gives one reply line starting with "OK" or "ERR"; bootlog gives
// the bootloader's commands in hexadecimal (0x21 is Go). The status
// names the device path, or "pulled" while the line is closed.
class SimConsole
{
public:
    explicit SimConsole(DriverSimulator *sim) : m_sim(sim) {}

    QString execute(const QString &line);
    static QString help();

private:
    DriverSimulator *m_sim;
};
