#pragma once

#include "grouppayloads.h"

#include <QByteArray>
#include <QtGlobal>

// The five setting groups as the simulated driver holds them, one named field
// per value, in the order they travel (every value high byte first). The
// simulator keeps its own description of the wire so that it checks the
// configurator's rather than repeating it.
namespace SimGroups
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

// Encoders give the response data (and a write payload in tests).
QByteArray encode(const Voltage &g);
QByteArray encode(const Current &g);
QByteArray encode(const SoftStart &g);
QByteArray encode(const Ntc &g);
QByteArray encode(const Transfer &g);

// Decoders read a write payload (or response data in tests). They return
// false when the data is too short; fields beyond the data are then left at 0.
bool decode(const QByteArray &data, Voltage *g);
bool decode(const QByteArray &data, Current *g);
bool decode(const QByteArray &data, SoftStart *g);
bool decode(const QByteArray &data, Ntc *g);
bool decode(const QByteArray &data, Transfer *g);

// The counters are encoded alike.
using GroupPayloads::decode;
using GroupPayloads::encode;

} // namespace SimGroups
