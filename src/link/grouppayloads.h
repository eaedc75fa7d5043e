#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The five setting groups as they travel in read responses and write payloads
// (identical layouts, every value high byte first), and the counters and texts.
namespace GroupPayloads
{

struct Voltage {
    quint16 lowmaxVolt = 0;
    quint16 oprVolt = 0;
    quint16 himaxVolt = 0;
    quint16 openCktVolt = 0;
    quint16 range = 0;
};

struct Current {
    quint16 lowmaxCurr = 0;
    quint16 oprCurr = 0;
    quint16 himaxCurr = 0;
    quint16 range = 0;
};

struct SoftStart {
    quint16 softStartCurr = 0;
    quint16 softStartVolt = 0;
    quint16 rstDlyCurr = 0;
    quint16 rstDlyVolt = 0;
    qint16 offsCurr = 0;
    qint16 offsVolt = 0;
    quint16 thermalStbyDly = 0;
    quint16 dimmerStbyDly = 0;
    quint16 range = 0;
    quint16 dimSlewRate = 0;
    quint16 xferAnalogOutputMin = 0;
};

struct Ntc {
    quint16 ntcRel = 0;
    quint16 ntcTop = 0;
    quint16 ntcBot = 0;
    quint16 ntcMin = 0;
    quint16 ntcFunc = 0;
};

struct Transfer {
    quint16 xferAnalogFunctionNum = 0;
    quint16 xferTriacFunctionNum = 0;
    quint16 xferAnalogOutputMin = 0;
    quint16 xferTriacOutputMin = 0;
    quint16 xferAnalogSetpointMin = 0;
    quint16 xferTriacSetpointMin = 0;
    quint16 xferAnalogSetpointMax = 0;
    quint16 xferTriacSetpointMax = 0;
    quint16 xferAnalogShutdownOff = 0;
    quint16 xferTriacShutdownOff = 0;
    quint16 xferAnalogShutdownOn = 0;
    quint16 xferTriacShutdownOn = 0;
};

struct Faults {
    quint16 thermalFault = 0;
    quint16 transientFault = 0;
};

// Encoders give the write payload (or, in the simulator, the response data).
QByteArray encode(const Voltage &g);
QByteArray encode(const Current &g);
QByteArray encode(const SoftStart &g);
QByteArray encode(const Ntc &g);
QByteArray encode(const Transfer &g);
QByteArray encode(const Faults &g);
QByteArray encodePowerFail(quint16 powerFail);
QByteArray encodeRunTime(quint32 runTime);

// Decoders read the data that follows the response code. They return false
// when the data is too short; fields beyond the data are then left at 0.
bool decode(const QByteArray &data, Voltage *g);
bool decode(const QByteArray &data, Current *g);
bool decode(const QByteArray &data, SoftStart *g);
bool decode(const QByteArray &data, Ntc *g);
bool decode(const QByteArray &data, Transfer *g);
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
