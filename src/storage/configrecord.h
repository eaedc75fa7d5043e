#pragma once

#include <QString>
#include <QtGlobal>

class DriverParameters;

// One configuration record: a driver's programmable output values under its
// model number, plus the operator's description (which the binary file does not
// keep). A plain value; the binary configuration file holds a list of them.
class ConfigRecord
{
public:
    QString model() const { return m_model; }
    void setModel(const QString &v) { m_model = v; }
    quint16 oprVolt() const { return m_oprVolt; }
    void setOprVolt(quint16 v) { m_oprVolt = v; }
    quint16 oprCurr() const { return m_oprCurr; }
    void setOprCurr(quint16 v) { m_oprCurr = v; }
    quint16 lowMaxVolt() const { return m_lowMaxVolt; }
    void setLowMaxVolt(quint16 v) { m_lowMaxVolt = v; }
    quint16 softStartCurr() const { return m_softStartCurr; }
    void setSoftStartCurr(quint16 v) { m_softStartCurr = v; }
    quint16 softStartVolt() const { return m_softStartVolt; }
    void setSoftStartVolt(quint16 v) { m_softStartVolt = v; }
    quint16 rstDlyCurr() const { return m_rstDlyCurr; }
    void setRstDlyCurr(quint16 v) { m_rstDlyCurr = v; }
    quint16 rstDlyVolt() const { return m_rstDlyVolt; }
    void setRstDlyVolt(quint16 v) { m_rstDlyVolt = v; }
    quint16 thermalStbyDly() const { return m_thermalStbyDly; }
    void setThermalStbyDly(quint16 v) { m_thermalStbyDly = v; }
    quint16 dimmerStbyDly() const { return m_dimmerStbyDly; }
    void setDimmerStbyDly(quint16 v) { m_dimmerStbyDly = v; }
    quint16 dimSlewRate() const { return m_dimSlewRate; }
    void setDimSlewRate(quint16 v) { m_dimSlewRate = v; }
    quint16 range() const { return m_range; }
    void setRange(quint16 v) { m_range = v; }
    quint16 ntcFunc() const { return m_ntcFunc; }
    void setNtcFunc(quint16 v) { m_ntcFunc = v; }
    quint16 ntcRel() const { return m_ntcRel; }
    void setNtcRel(quint16 v) { m_ntcRel = v; }
    quint16 ntcTop() const { return m_ntcTop; }
    void setNtcTop(quint16 v) { m_ntcTop = v; }
    quint16 ntcBot() const { return m_ntcBot; }
    void setNtcBot(quint16 v) { m_ntcBot = v; }
    quint16 ntcMin() const { return m_ntcMin; }
    void setNtcMin(quint16 v) { m_ntcMin = v; }
    qint16 offsCurr() const { return m_offsCurr; }
    void setOffsCurr(qint16 v) { m_offsCurr = v; }
    qint16 offsVolt() const { return m_offsVolt; }
    void setOffsVolt(qint16 v) { m_offsVolt = v; }
    quint32 xferAnalogFunctionNum() const { return m_xferAnalogFunctionNum; }
    void setXferAnalogFunctionNum(quint32 v) { m_xferAnalogFunctionNum = v; }
    quint32 xferAnalogOutputMin() const { return m_xferAnalogOutputMin; }
    void setXferAnalogOutputMin(quint32 v) { m_xferAnalogOutputMin = v; }
    quint32 xferAnalogSetpointMin() const { return m_xferAnalogSetpointMin; }
    void setXferAnalogSetpointMin(quint32 v) { m_xferAnalogSetpointMin = v; }
    quint32 xferAnalogSetpointMax() const { return m_xferAnalogSetpointMax; }
    void setXferAnalogSetpointMax(quint32 v) { m_xferAnalogSetpointMax = v; }
    quint32 xferAnalogShutdownOff() const { return m_xferAnalogShutdownOff; }
    void setXferAnalogShutdownOff(quint32 v) { m_xferAnalogShutdownOff = v; }
    quint32 xferAnalogShutdownOn() const { return m_xferAnalogShutdownOn; }
    void setXferAnalogShutdownOn(quint32 v) { m_xferAnalogShutdownOn = v; }
    quint32 xferTriacFunctionNum() const { return m_xferTriacFunctionNum; }
    void setXferTriacFunctionNum(quint32 v) { m_xferTriacFunctionNum = v; }
    quint32 xferTriacOutputMin() const { return m_xferTriacOutputMin; }
    void setXferTriacOutputMin(quint32 v) { m_xferTriacOutputMin = v; }
    quint32 xferTriacSetpointMin() const { return m_xferTriacSetpointMin; }
    void setXferTriacSetpointMin(quint32 v) { m_xferTriacSetpointMin = v; }
    quint32 xferTriacSetpointMax() const { return m_xferTriacSetpointMax; }
    void setXferTriacSetpointMax(quint32 v) { m_xferTriacSetpointMax = v; }
    quint32 xferTriacShutdownOff() const { return m_xferTriacShutdownOff; }
    void setXferTriacShutdownOff(quint32 v) { m_xferTriacShutdownOff = v; }
    quint32 xferTriacShutdownOn() const { return m_xferTriacShutdownOn; }
    void setXferTriacShutdownOn(quint32 v) { m_xferTriacShutdownOn = v; }
    QString description() const { return m_description; }
    void setDescription(const QString &v) { m_description = v; }

    // Takes the connected driver's values; the low-range maximum voltage and
    // the description are the record's own and stay as they are.
    void copyFromDriver(const DriverParameters &p);
    // Gives a record the model and the values held here (the low-range maximum
    // voltage included); the values a record does not hold are left alone.
    void copyToDriver(DriverParameters &p) const;

    bool operator==(const ConfigRecord &o) const;
    bool operator!=(const ConfigRecord &o) const { return !(*this == o); }

private:
    QString m_model;
    quint16 m_oprVolt = 0;
    quint16 m_oprCurr = 0;
    quint16 m_lowMaxVolt = 0;
    quint16 m_softStartCurr = 0;
    quint16 m_softStartVolt = 0;
    quint16 m_rstDlyCurr = 0;
    quint16 m_rstDlyVolt = 0;
    quint16 m_thermalStbyDly = 0;
    quint16 m_dimmerStbyDly = 0;
    quint16 m_dimSlewRate = 0;
    quint16 m_range = 0;
    quint16 m_ntcFunc = 0;
    quint16 m_ntcRel = 0;
    quint16 m_ntcTop = 0;
    quint16 m_ntcBot = 0;
    quint16 m_ntcMin = 0;
    qint16 m_offsCurr = 0;
    qint16 m_offsVolt = 0;
    quint32 m_xferAnalogFunctionNum = 0;
    quint32 m_xferAnalogOutputMin = 0;
    quint32 m_xferAnalogSetpointMin = 0;
    quint32 m_xferAnalogSetpointMax = 0;
    quint32 m_xferAnalogShutdownOff = 0;
    quint32 m_xferAnalogShutdownOn = 0;
    quint32 m_xferTriacFunctionNum = 0;
    quint32 m_xferTriacOutputMin = 0;
    quint32 m_xferTriacSetpointMin = 0;
    quint32 m_xferTriacSetpointMax = 0;
    quint32 m_xferTriacShutdownOff = 0;
    quint32 m_xferTriacShutdownOn = 0;
    QString m_description;
};
