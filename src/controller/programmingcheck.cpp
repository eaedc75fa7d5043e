#include "programmingcheck.h"

#include "driverparameters.h"
#include "writevalues.h"

namespace
{
const char *const kNames[ProgrammingCheck::ValueCount] = {"oprCurr",
                                                          "himaxCurr",
                                                          "lowmaxCurr",
                                                          "offsCurr",
                                                          "rstDlyCurr",
                                                          "softStartCurr",
                                                          "oprVolt",
                                                          "himaxVolt",
                                                          "lowmaxVolt",
                                                          "offsVolt",
                                                          "rstDlyVolt",
                                                          "softStartVolt",
                                                          "range",
                                                          "openCktVolt",
                                                          "thermalStbyDly",
                                                          "dimmerStbyDly",
                                                          "dimSlewRate",
                                                          "xferAnalogFunctionNum",
                                                          "xferAnalogSetpointMin",
                                                          "xferAnalogSetpointMax",
                                                          "xferAnalogOutputMin",
                                                          "xferAnalogShutdownOff",
                                                          "xferAnalogShutdownOn",
                                                          "xferTriacFunctionNum",
                                                          "xferTriacSetpointMin",
                                                          "xferTriacSetpointMax",
                                                          "xferTriacOutputMin",
                                                          "xferTriacShutdownOff",
                                                          "xferTriacShutdownOn",
                                                          "ntcFunc",
                                                          "ntcRel",
                                                          "ntcTop",
                                                          "ntcBot",
                                                          "ntcMin"};
} // namespace

bool ProgrammingCheck::isTestBarcode(const QString &barcode)
{
    return barcode.contains(QLatin1String("EWXXXXXXXXXXXXATEST1")) || barcode.isEmpty() ||
           barcode.contains(QLatin1String("TEST")) || barcode.contains(QLatin1String("test"));
}

const char *ProgrammingCheck::valueName(int position)
{
    return position >= 0 && position < ValueCount ? kNames[position] : "";
}

quint64 ProgrammingCheck::verify(const WriteValues &w, const DriverParameters &r, bool *duplicate,
                                 QString *mismatch)
{
    // 16-bit values compare as 16-bit words, transfer values as 32-bit values
    const quint32 expected[ValueCount] = {w.confOprCurr,
                                          w.himaxCurr,
                                          w.lowmaxCurr,
                                          quint16(w.offsCurr),
                                          w.rstDlyCurr,
                                          w.softStartCurr,
                                          w.confOprVolt,
                                          w.himaxVolt,
                                          w.confLowMaxVolt,
                                          quint16(w.offsVolt),
                                          w.rstDlyVolt,
                                          w.softStartVolt,
                                          w.confRange,
                                          w.openCktVolt,
                                          w.thermalStbyDly,
                                          w.dimmerStbyDly,
                                          w.dimSlewRate,
                                          w.confXferAnalogFunctionNum,
                                          w.confXferAnalogSetpointMin,
                                          w.confXferAnalogSetpointMax,
                                          w.confXferAnalogOutputMin,
                                          w.confXferAnalogShutdownOff,
                                          w.confXferAnalogShutdownOn,
                                          w.confXferTriacFunctionNum,
                                          w.confXferTriacSetpointMin,
                                          w.confXferTriacSetpointMax,
                                          w.confXferTriacOutputMin,
                                          w.confXferTriacShutdownOff,
                                          w.confXferTriacShutdownOn,
                                          w.confNtcFunc,
                                          w.confNtcRel,
                                          w.confNtcTop,
                                          w.confNtcBot,
                                          w.confNtcMin};
    const quint32 actual[ValueCount] = {r.oprCurr(),
                                        r.himaxCurr(),
                                        r.lowmaxCurr(),
                                        quint16(r.offsCurr()),
                                        r.rstDlyCurr(),
                                        r.softStartCurr(),
                                        r.oprVolt(),
                                        r.himaxVolt(),
                                        r.lowmaxVolt(),
                                        quint16(r.offsVolt()),
                                        r.rstDlyVolt(),
                                        r.softStartVolt(),
                                        r.range(),
                                        r.openCktVolt(),
                                        r.thermalStbyDly(),
                                        r.dimmerStbyDly(),
                                        r.dimSlewRate(),
                                        r.xferAnalogFunctionNum(),
                                        r.xferAnalogSetpointMin(),
                                        r.xferAnalogSetpointMax(),
                                        r.xferAnalogOutputMin(),
                                        r.xferAnalogShutdownOff(),
                                        r.xferAnalogShutdownOn(),
                                        r.xferTriacFunctionNum(),
                                        r.xferTriacSetpointMin(),
                                        r.xferTriacSetpointMax(),
                                        r.xferTriacOutputMin(),
                                        r.xferTriacShutdownOff(),
                                        r.xferTriacShutdownOn(),
                                        r.ntcFunc(),
                                        r.ntcRel(),
                                        r.ntcTop(),
                                        r.ntcBot(),
                                        r.ntcMin()};

    if (mismatch)
        mismatch->clear();
    quint64 mask = 0;
    for (int i = 0; i < ValueCount; ++i) {
        mask <<= 1;
        if (expected[i] != actual[i]) {
            mask |= 1;
            if (mismatch)
                mismatch->append(QLatin1String(kNames[i]));
        }
    }
    const bool test = isTestBarcode(r.barcode());
    if (test && duplicate)
        *duplicate = false;
    const bool dup = duplicate && *duplicate;
    return (mask << 2) + (dup ? 2u : 0u) + (test ? 1u : 0u);
}
