#pragma once

#include <QByteArray>

// Driver packets written out by hand for the link tests.
namespace TestFrames
{
QByteArray hex(const char *h);
// The packet data of a CRC-protected response: header 0F FF, code and data, CRC.
QByteArray crcPacket(const QByteArray &codeAndData);
// A whole CRC-protected response frame, as a driver frames it.
QByteArray crcFrame(const QByteArray &codeAndData);
// A whole response frame without CRC.
QByteArray plainFrame(const QByteArray &codeAndData);
} // namespace TestFrames
