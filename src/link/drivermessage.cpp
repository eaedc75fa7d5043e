#include "drivermessage.h"

#include "drivercommand.h"
#include "logcategories.h"
#include "tulserial.h"

#include <QTimer>

DriverMessage::DriverMessage(TULSerial *serial, QObject *parent)
    : QObject(parent), m_timer(new QTimer), m_serial(serial)
{
    m_timer->setSingleShot(false);
    connect(m_serial, &TULSerial::packetDataChanged, this, &DriverMessage::processResponse);
    connect(m_timer, &QTimer::timeout, this, &DriverMessage::timerAction);
}

DriverMessage::~DriverMessage()
{
    delete m_timer;
}

bool DriverMessage::waiting() const
{
    return m_timer->isActive();
}

void DriverMessage::sendMessage(uchar cmd, uchar expectedCode, QByteArray payload, uchar codeIndex,
                                uchar retries, ushort timeoutSeconds)
{
    m_timer->stop();
    m_cmd = cmd;
    m_expectedCode = expectedCode;
    m_payload = payload;
    m_codeIndex = codeIndex;
    m_retries = retries;
    m_interval = qint16(timeoutSeconds * 1000);
    m_attempts = 1;
    transmit();
}

void DriverMessage::cancel()
{
    m_timer->stop();
}

void DriverMessage::transmit()
{
    m_timer->setInterval(m_interval);
    response.clear();
    // a port that is gone (the adapter pulled) or was closed meanwhile takes
    // nothing: the command goes unanswered, as it would on a silent line
    if (m_serial->isOpen())
        m_serial->sendPacket(m_cmd, m_payload, m_cmd == DriverCommand::READFW, 0xFF);
    else
        qCDebug(lcLink) << "command" << m_cmd << "not sent: no port open";
    m_timer->start();
}

void DriverMessage::processResponse()
{
    // before the first command there is nothing to wait for or to resend
    if (m_attempts == 0)
        return;
    response = m_serial->getPacketData();
    m_timer->stop();
    if (response.size() > m_codeIndex && quint8(response[m_codeIndex]) == m_expectedCode) {
        emit messageSucceeded();
        return;
    }
    // another code (a NACK among them): wait the whole interval again
    m_timer->start(m_interval);
}

void DriverMessage::timerAction()
{
    m_timer->stop();
    if (m_attempts <= m_retries) {
        ++m_attempts;
        transmit();
        return;
    }
    emit messageFailed(m_cmd);
}
