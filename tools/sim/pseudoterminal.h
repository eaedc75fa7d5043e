#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair: the master end stays here, the device path of the
// slave end is what the configurator opens as its serial port.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Opens the pair in raw mode with a non-blocking master; false on failure.
    bool open();
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    QString devicePath() const { return m_path; }
    QString errorString() const { return m_error; }

    // Non-blocking; returns bytes written, or -1.
    qint64 write(const QByteArray &data);
    // Non-blocking; empty when nothing is waiting.
    QByteArray readAvailable();

private:
    int m_master = -1;
    int m_slave = -1; // kept open so the pair survives the configurator closing its end
    QString m_path;
    QString m_error;
};
