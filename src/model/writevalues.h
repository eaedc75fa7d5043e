#pragma once

#include <QVector>
#include <QtGlobal>

class DriverParameters;

// The values a programming run writes, and the groups built from them. The
// members are named as the controller's properties; the driver values table
// says which value each one is.
struct WriteValues {
    ushort confOprCurr = 0;
    ushort confOprVolt = 0;
    ushort confLowMaxVolt = 0;
    ushort confRange = 0;
    ushort confNtcFunc = 0;
    ushort confNtcRel = 0;
    ushort confNtcTop = 0;
    ushort confNtcBot = 0;
    ushort confNtcMin = 0;
    uint confXferAnalogFunctionNum = 0;
    uint confXferAnalogOutputMin = 0;
    uint confXferAnalogSetpointMin = 0;
    uint confXferAnalogSetpointMax = 0;
    uint confXferAnalogShutdownOff = 0;
    uint confXferAnalogShutdownOn = 0;
    uint confXferTriacFunctionNum = 0;
    uint confXferTriacOutputMin = 0;
    uint confXferTriacSetpointMin = 0;
    uint confXferTriacSetpointMax = 0;
    uint confXferTriacShutdownOff = 0;
    uint confXferTriacShutdownOn = 0;
    // engineering values
    ushort himaxVolt = 0;
    ushort openCktVolt = 0;
    ushort softStartVolt = 0;
    ushort rstDlyVolt = 0;
    short offsVolt = 0;
    ushort himaxCurr = 0;
    ushort lowmaxCurr = 0;
    ushort softStartCurr = 0;
    ushort rstDlyCurr = 0;
    short offsCurr = 0;
    ushort dimSlewRate = 0;
    ushort thermalStbyDly = 0;
    ushort dimmerStbyDly = 0;

    // The thirteen engineering values of the record (low-range maximum voltage apart).
    void takeEngineeringValues(const DriverParameters &r);
    // Every value of the record.
    void takeAll(const DriverParameters &r);

    QVector<quint16> currentGroup() const;
    QVector<quint16> voltageGroup() const;
    QVector<quint16> ntcGroup() const;
    QVector<quint16> softStartGroup() const;
    // The four analog levels travel raised by the diode drop.
    QVector<quint16> transferGroup(ushort diodeDrop) const;
};

// The groups as the record holds them, for correction writes during a read.
namespace RecordGroups
{
QVector<quint16> current(const DriverParameters &r);
QVector<quint16> voltage(const DriverParameters &r);
QVector<quint16> softStart(const DriverParameters &r);
QVector<quint16> transfer(const DriverParameters &r, ushort diodeDrop);
} // namespace RecordGroups
