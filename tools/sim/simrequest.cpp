/*
 * Builds log text for a received frame: the command's name, then " +N bytes" for a payload, and "
 * crc" or " BAD CRC" when the flag is 0xF0.
 */
#include "simrequest.h"

#include "drivercommand.h"

QString SimRequest::describe() const
{
    QString text = commandName(command);
    if (!payload.isEmpty())
        text += QStringLiteral(" +%1 bytes").arg(payload.size());
    if (hasCrc())
        text += crcValid ? QStringLiteral(" crc") : QStringLiteral(" BAD CRC");
    return text;
}

QString SimRequest::commandName(quint8 code)
{
    // ACK and NACK are matched only after the table lookup misses.
    if (const DriverCommand::Entry *e = DriverCommand::find(code))
        return QString::fromLatin1(e->name);
    if (code == DriverCommand::ACK)
        return QStringLiteral("ACK");
    if (code == DriverCommand::NACK)
        return QStringLiteral("NACK");
    return QString::number(code);
}
