#pragma once

#include <QByteArray>
#include <QObject>

class QTimer;
class TULSerial;

// Carries out one command at a time with the driver: send, wait for the
// expected response code, resend on time-out, report success or failure.
class DriverMessage : public QObject
{
    Q_OBJECT

public:
    explicit DriverMessage(TULSerial *serial, QObject *parent = nullptr);
    ~DriverMessage() override;

    void sendMessage(uchar cmd, uchar expectedCode, QByteArray payload, uchar codeIndex,
                     uchar retries, ushort timeoutSeconds);
    // Stops waiting for the command in progress without reporting anything.
    void cancel();

    QByteArray response;

    uchar command() const { return m_cmd; }
    QByteArray payload() const { return m_payload; }
    uchar expectedCode() const { return m_expectedCode; }
    uchar retries() const { return m_retries; }
    uchar attempts() const { return m_attempts; }
    int interval() const { return m_interval; }
    bool waiting() const;

signals:
    void messageSucceeded();
    void messageFailed(quint8 cmd);

public slots:
    void timerAction();
    void processResponse();

private:
    void transmit();

    uchar m_cmd = 0;
    QByteArray m_payload;
    uchar m_expectedCode = 0;
    uchar m_codeIndex = 2;
    uchar m_retries = 0;
    uchar m_attempts = 0;
    qint16 m_interval = 0;
    QTimer *m_timer;
    TULSerial *m_serial;
};
