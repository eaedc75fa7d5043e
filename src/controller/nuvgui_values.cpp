// The values a programming run writes, as the editor and the views set and read them.
#include "nuvgui.h"

// Each conf getter reads one field of the shown fixture's config record, not its run values. What
// these return therefore follows that record rather than the setters below.
ushort NUVGUI::confOprCurr() const
{
    return m_shown->configRecord().oprCurr();
}
ushort NUVGUI::confOprVolt() const
{
    return m_shown->configRecord().oprVolt();
}
ushort NUVGUI::confLowMaxVolt() const
{
    return m_shown->configRecord().lowMaxVolt();
}
ushort NUVGUI::confRange() const
{
    return m_shown->configRecord().range();
}
ushort NUVGUI::confNtcFunc() const
{
    return m_shown->configRecord().ntcFunc();
}
ushort NUVGUI::confNtcRel() const
{
    return m_shown->configRecord().ntcRel();
}
ushort NUVGUI::confNtcTop() const
{
    return m_shown->configRecord().ntcTop();
}
ushort NUVGUI::confNtcBot() const
{
    return m_shown->configRecord().ntcBot();
}
ushort NUVGUI::confNtcMin() const
{
    return m_shown->configRecord().ntcMin();
}
// The transfer fields are uint while the other fields are ushort; each setter takes the same type
// as its getter.
uint NUVGUI::confXferAnalogFunctionNum() const
{
    return m_shown->configRecord().xferAnalogFunctionNum();
}
uint NUVGUI::confXferAnalogOutputMin() const
{
    return m_shown->configRecord().xferAnalogOutputMin();
}
uint NUVGUI::confXferAnalogSetpointMin() const
{
    return m_shown->configRecord().xferAnalogSetpointMin();
}
uint NUVGUI::confXferAnalogSetpointMax() const
{
    return m_shown->configRecord().xferAnalogSetpointMax();
}
uint NUVGUI::confXferAnalogShutdownOff() const
{
    return m_shown->configRecord().xferAnalogShutdownOff();
}
uint NUVGUI::confXferAnalogShutdownOn() const
{
    return m_shown->configRecord().xferAnalogShutdownOn();
}
uint NUVGUI::confXferTriacFunctionNum() const
{
    return m_shown->configRecord().xferTriacFunctionNum();
}
uint NUVGUI::confXferTriacOutputMin() const
{
    return m_shown->configRecord().xferTriacOutputMin();
}
uint NUVGUI::confXferTriacSetpointMin() const
{
    return m_shown->configRecord().xferTriacSetpointMin();
}
uint NUVGUI::confXferTriacSetpointMax() const
{
    return m_shown->configRecord().xferTriacSetpointMax();
}
uint NUVGUI::confXferTriacShutdownOff() const
{
    return m_shown->configRecord().xferTriacShutdownOff();
}
uint NUVGUI::confXferTriacShutdownOn() const
{
    return m_shown->configRecord().xferTriacShutdownOn();
}

// Each setter writes one field of the shown fixture's run values and emits no signal. Views bound
// to the getters are not told of the change by these calls.
void NUVGUI::setConfOprCurr(ushort v)
{
    m_shown->runValues().confOprCurr = v;
}
void NUVGUI::setConfOprVolt(ushort v)
{
    m_shown->runValues().confOprVolt = v;
}
void NUVGUI::setConfLowMaxVolt(ushort v)
{
    m_shown->runValues().confLowMaxVolt = v;
}
// The NTC fields are stored one by one with no check against each other; for example, the top and
// bottom values can be set in either order.
void NUVGUI::setConfNtcFunc(ushort v)
{
    m_shown->runValues().confNtcFunc = v;
}
void NUVGUI::setConfNtcRel(ushort v)
{
    m_shown->runValues().confNtcRel = v;
}
void NUVGUI::setConfNtcTop(ushort v)
{
    m_shown->runValues().confNtcTop = v;
}
void NUVGUI::setConfNtcBot(ushort v)
{
    m_shown->runValues().confNtcBot = v;
}
void NUVGUI::setConfNtcMin(ushort v)
{
    m_shown->runValues().confNtcMin = v;
}
// The analog transfer fields are stored like the rest, one field per call on the shown fixture,
// not on the station's own fixture.
void NUVGUI::setConfXferAnalogFunctionNum(uint v)
{
    m_shown->runValues().confXferAnalogFunctionNum = v;
}
void NUVGUI::setConfXferAnalogOutputMin(uint v)
{
    m_shown->runValues().confXferAnalogOutputMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMin(uint v)
{
    m_shown->runValues().confXferAnalogSetpointMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMax(uint v)
{
    m_shown->runValues().confXferAnalogSetpointMax = v;
}
void NUVGUI::setConfXferAnalogShutdownOff(uint v)
{
    m_shown->runValues().confXferAnalogShutdownOff = v;
}
void NUVGUI::setConfXferAnalogShutdownOn(uint v)
{
    m_shown->runValues().confXferAnalogShutdownOn = v;
}
// The triac transfer setters mirror the analog ones field for field.
void NUVGUI::setConfXferTriacFunctionNum(uint v)
{
    m_shown->runValues().confXferTriacFunctionNum = v;
}
void NUVGUI::setConfXferTriacOutputMin(uint v)
{
    m_shown->runValues().confXferTriacOutputMin = v;
}
void NUVGUI::setConfXferTriacSetpointMin(uint v)
{
    m_shown->runValues().confXferTriacSetpointMin = v;
}
void NUVGUI::setConfXferTriacSetpointMax(uint v)
{
    m_shown->runValues().confXferTriacSetpointMax = v;
}
void NUVGUI::setConfXferTriacShutdownOff(uint v)
{
    m_shown->runValues().confXferTriacShutdownOff = v;
}
void NUVGUI::setConfXferTriacShutdownOn(uint v)
{
    m_shown->runValues().confXferTriacShutdownOn = v;
}

// The only setter that does more than store its field: after the range is stored, the shown
// fixture is configured from the editor's values.
void NUVGUI::setConfRange(ushort v)
{
    m_shown->runValues().confRange = v;
    // Runs after the store, so the configuration sees the new range together with every run value
    // set before it.
    m_shown->configureFromEditor();
}
