#include "configrecord.h"

#include "driverparameters.h"

void ConfigRecord::copyFromDriver(const DriverParameters &p)
{
    m_model = p.modelNumber();
    m_oprVolt = p.oprVolt();
    m_oprCurr = p.oprCurr();
    m_softStartCurr = p.softStartCurr();
    m_softStartVolt = p.softStartVolt();
    m_rstDlyCurr = p.rstDlyCurr();
    m_rstDlyVolt = p.rstDlyVolt();
    m_thermalStbyDly = p.thermalStbyDly();
    m_dimmerStbyDly = p.dimmerStbyDly();
    m_dimSlewRate = p.dimSlewRate();
    m_range = p.range();
    m_ntcFunc = p.ntcFunc();
    m_ntcRel = p.ntcRel();
    m_ntcTop = p.ntcTop();
    m_ntcBot = p.ntcBot();
    m_ntcMin = p.ntcMin();
    m_offsCurr = p.offsCurr();
    m_offsVolt = p.offsVolt();
    m_xferAnalogFunctionNum = p.xferAnalogFunctionNum();
    m_xferAnalogOutputMin = p.xferAnalogOutputMin();
    m_xferAnalogSetpointMin = p.xferAnalogSetpointMin();
    m_xferAnalogSetpointMax = p.xferAnalogSetpointMax();
    m_xferAnalogShutdownOff = p.xferAnalogShutdownOff();
    m_xferAnalogShutdownOn = p.xferAnalogShutdownOn();
    m_xferTriacFunctionNum = p.xferTriacFunctionNum();
    m_xferTriacOutputMin = p.xferTriacOutputMin();
    m_xferTriacSetpointMin = p.xferTriacSetpointMin();
    m_xferTriacSetpointMax = p.xferTriacSetpointMax();
    m_xferTriacShutdownOff = p.xferTriacShutdownOff();
    m_xferTriacShutdownOn = p.xferTriacShutdownOn();
}

void ConfigRecord::copyToDriver(DriverParameters &p) const
{
    p.setModelNumber(m_model);
    p.setOprVolt(m_oprVolt);
    p.setOprCurr(m_oprCurr);
    p.setLowmaxVolt(m_lowMaxVolt);
    p.setSoftStartCurr(m_softStartCurr);
    p.setSoftStartVolt(m_softStartVolt);
    p.setRstDlyCurr(m_rstDlyCurr);
    p.setRstDlyVolt(m_rstDlyVolt);
    p.setThermalStbyDly(m_thermalStbyDly);
    p.setDimmerStbyDly(m_dimmerStbyDly);
    p.setDimSlewRate(m_dimSlewRate);
    p.setRange(m_range);
    p.setNtcFunc(m_ntcFunc);
    p.setNtcRel(m_ntcRel);
    p.setNtcTop(m_ntcTop);
    p.setNtcBot(m_ntcBot);
    p.setNtcMin(m_ntcMin);
    p.setOffsCurr(m_offsCurr);
    p.setOffsVolt(m_offsVolt);
    p.setXferAnalogFunctionNum(m_xferAnalogFunctionNum);
    p.setXferAnalogOutputMin(m_xferAnalogOutputMin);
    p.setXferAnalogSetpointMin(m_xferAnalogSetpointMin);
    p.setXferAnalogSetpointMax(m_xferAnalogSetpointMax);
    p.setXferAnalogShutdownOff(m_xferAnalogShutdownOff);
    p.setXferAnalogShutdownOn(m_xferAnalogShutdownOn);
    p.setXferTriacFunctionNum(m_xferTriacFunctionNum);
    p.setXferTriacOutputMin(m_xferTriacOutputMin);
    p.setXferTriacSetpointMin(m_xferTriacSetpointMin);
    p.setXferTriacSetpointMax(m_xferTriacSetpointMax);
    p.setXferTriacShutdownOff(m_xferTriacShutdownOff);
    p.setXferTriacShutdownOn(m_xferTriacShutdownOn);
}

bool ConfigRecord::operator==(const ConfigRecord &o) const
{
    return m_model == o.m_model && m_description == o.m_description && m_oprVolt == o.m_oprVolt &&
           m_oprCurr == o.m_oprCurr && m_lowMaxVolt == o.m_lowMaxVolt &&
           m_softStartCurr == o.m_softStartCurr && m_softStartVolt == o.m_softStartVolt &&
           m_rstDlyCurr == o.m_rstDlyCurr && m_rstDlyVolt == o.m_rstDlyVolt &&
           m_thermalStbyDly == o.m_thermalStbyDly && m_dimmerStbyDly == o.m_dimmerStbyDly &&
           m_dimSlewRate == o.m_dimSlewRate && m_range == o.m_range && m_ntcFunc == o.m_ntcFunc &&
           m_ntcRel == o.m_ntcRel && m_ntcTop == o.m_ntcTop && m_ntcBot == o.m_ntcBot &&
           m_ntcMin == o.m_ntcMin && m_offsCurr == o.m_offsCurr && m_offsVolt == o.m_offsVolt &&
           m_xferAnalogFunctionNum == o.m_xferAnalogFunctionNum &&
           m_xferAnalogOutputMin == o.m_xferAnalogOutputMin &&
           m_xferAnalogSetpointMin == o.m_xferAnalogSetpointMin &&
           m_xferAnalogSetpointMax == o.m_xferAnalogSetpointMax &&
           m_xferAnalogShutdownOff == o.m_xferAnalogShutdownOff &&
           m_xferAnalogShutdownOn == o.m_xferAnalogShutdownOn &&
           m_xferTriacFunctionNum == o.m_xferTriacFunctionNum &&
           m_xferTriacOutputMin == o.m_xferTriacOutputMin &&
           m_xferTriacSetpointMin == o.m_xferTriacSetpointMin &&
           m_xferTriacSetpointMax == o.m_xferTriacSetpointMax &&
           m_xferTriacShutdownOff == o.m_xferTriacShutdownOff &&
           m_xferTriacShutdownOn == o.m_xferTriacShutdownOn;
}
