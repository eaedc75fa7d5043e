#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// What travels in read responses and write payloads, every value high byte
// first: the setting groups as words (their layouts are the driver values
// table's), the counters and the texts.
namespace GroupPayloads
{

struct Faults {
    quint16 thermalFault = 0;
    quint16 transientFault = 0;
};

// A setting group: its 16-bit words in payload order.
using Words = QVector<quint16>;

// Encoders give the write payload (or, in the simulator, the response data).
QByteArray encode(const Words &g);
QByteArray encode(const Faults &g);
QByteArray encodePowerFail(quint16 powerFail);
QByteArray encodeRunTime(quint32 runTime);

// Decoders read the data that follows the response code. They return false
// when the data is too short; fields beyond the data are then left at 0.
bool decode(const QByteArray &data, Faults *g);
bool decodePowerFail(const QByteArray &data, quint16 *powerFail);
bool decodeRunTime(const QByteArray &data, quint32 *runTime);

// Data of a response packet (the bytes after the response code), without the
// two CRC bytes when the packet carries the CRC header.
QByteArray responseData(const QByteArray &packet);
bool isCrcProtected(const QByteArray &packet);

// A text response (firmware, barcode, model): the data up to the first zero
// byte, CRC bytes excluded, as Latin-1 text.
QString responseText(const QByteArray &packet);

// The WRITEMODEL payload: local 8-bit text, padded with zero bytes to 32 when
// the driver has the long model field.
QByteArray encodeModelNumber(const QString &model, bool longModelField);

// Big-endian helpers.
void appendU16(QByteArray &out, quint16 v);
void appendU32(QByteArray &out, quint32 v);
quint16 readU16(const QByteArray &data, int offset);
quint32 readU32(const QByteArray &data, int offset);

} // namespace GroupPayloads
