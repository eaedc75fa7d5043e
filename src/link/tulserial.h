#pragma once

#include "devicelock.h"
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

#include <QSerialPort>
#include <QStringList>

// The serial link to the programming adapter: port handling, request framing
// with the optional CRC-16, and cutting response packets out of the byte stream.
class TULSerial : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ports READ getPorts WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(
        QString selectedPort READ getSelectedPort WRITE setSelectedPort NOTIFY selectedPortChanged)
    Q_PROPERTY(
        QByteArray packetData READ getPacketData WRITE setPacketData NOTIFY packetDataChanged)

public:
    // Longest run of bytes kept while waiting for an end marker; a response
    // is at most a few dozen bytes, so anything longer is noise.
    static constexpr int MaxPendingBytes = 1024;
    // Framings tried per packet when the data holds marker bytes.
    static constexpr int MaxFramingTries = 64;

    explicit TULSerial(QObject *parent = nullptr);
    ~TULSerial() override;

    QStringList getPorts() const { return m_ports; }
    QString getSelectedPort() const { return m_selectedPort; }
    QByteArray getPacketData() const { return m_packetData; }
    bool crcMode() const { return m_crcMode; }
    bool isOpened() const { return m_opened; }
    bool isOpen() const;
    QString portName() const;
    QSerialPort *serialPort() const { return m_port; }
    QByteArray pendingBytes() const { return m_rxBuffer; }

    Q_INVOKABLE void openSerial();
    // How many ports could be opened; counted in full, however many there are.
    Q_INVOKABLE int searchSerialPort();
    // Ports the last search or open found held by another program (its lock
    // file or exclusive mode); they are left alone.
    QStringList takenPorts() const { return m_takenPorts; }
    bool isTaken(const QString &name) const { return m_takenPorts.contains(name); }
    // Why the last open of `name` failed, when it was not taken: no access to
    // the device, or no lock file possible; empty once it opens.
    QString openFailure(const QString &name) const { return m_openFailures.value(name); }
    // Whether the last open of `name` failed for a reason no waiting mends
    // (openFailure() says which): not a terminal, or no access for this user.
    bool neverOpens(const QString &name) const { return m_neverOpens.contains(name); }
    // Why `name` can never be a serial port to open, seen without opening
    // it: a folder, a plain file or a FIFO, or a device this user may not
    // read and write. Empty when it may open, or does not exist (yet).
    static QString neverOpensWhy(const QString &name);

    void openPort(const QString &name);
    void closePort();
    void writeRaw(const QByteArray &data);
    bool flushOut();
    void sendPacket(uchar cmd, const QByteArray &payload, bool withCrc, uchar lengthByte);

    // The request frame as sent in the current CRC mode (after withCrc applies).
    // Bytes as they came off the port; readData() passes every chunk here.
    void receiveChunk(const QByteArray &chunk);

    static QByteArray buildFrame(uchar cmd, const QByteArray &payload, bool crc, uchar lengthByte);
    // Whether the bytes between a start and an end marker pass the checks a
    // driver's answer passes: a known response code, its data length, the CRC.
    static bool isSoundPacket(const QByteArray &packet);

signals:
    void serialError(QSerialPort::SerialPortError er);
    void connected();
    void portsChanged();
    void selectedPortChanged();
    void packetDataChanged();
    void rawData(QByteArray data);
    void chngdBaud(int baud);
    void crcErrorDetected();
    void crcAwareDetected();
    void crcUnawareDetected();

public slots:
    void readData();
    void handleError(QSerialPort::SerialPortError error);
    void setPorts(QStringList p);
    void setSelectedPort(QString s);
    void assemblePacketData();
    void setPacketData(QByteArray b);
    void baudChanged(int baud);

private:
    void resetAssembly();
    void keepTailAfterNoise();
    bool findSoundFraming(int *start, int *end) const;
    // Records whether `name` failed to open because another program holds it
    // (`why`: how, when not the port's own error).
    void noteOpenResult(const QString &name, bool taken, const QString &why = QString());
    // Records (and says once) why `name` could not be opened; empty: it could.
    void noteOpenFailure(const QString &name, const QString &why);
    // Opens `name` unless its lock file would not be in the lock directory.
    bool openChecked(const QString &name);
    // Whether the port is the one this link has open.
    bool holds(const QString &name) const;

    QSerialPort *m_port;
    // held while the port is open, whatever name it was opened by
    DeviceLock m_deviceLock;
    QStringList m_ports;
    QStringList m_takenPorts;
    QHash<QString, QString> m_openFailures;
    QSet<QString> m_neverOpens;
    QString m_selectedPort;
    QByteArray m_packetData;
    QByteArray m_rxBuffer;
    bool m_crcMode = false;
    bool m_startFound = false;
    bool m_endFound = false;
    int m_startIndex = 0;
    int m_endIndex = 0;
    bool m_opened = false;
};
