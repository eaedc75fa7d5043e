// Drives the record's parsing and validating setters and the family rules with
// arbitrary firmware, barcode and model texts and arbitrary values.
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "modelrules.h"

#include <QString>
#include <QtGlobal>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

// Handler that discards every message, installed once so the decoders' logging costs nothing per
// input.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// Family texts the rules look for, so that the inputs reach every rule.
const char *const kTokens[] = {
    "MV1",      "MV5_",      "MV5HP_",    "MV5DMF_", "MV5DCO_", "QZNPWB_", "MV5_Bla",
    "MV5_1.2.", "MV5_1.3.0", "MV5_1.3.3", "HP",      "hp",      "CV",      "NTC",
    "CRC",      "DIM",       "SIL",       "DAL",     "_",       "-",       "-CR",
    "-ISO",     "-S",        "-T",        "ORBI15W", "KVR",     "VQW",     "VQD50W-1200-42",
    "B6",       "A"};

// Builds a text of 0 to 6 parts, each either one of the family tokens or up to 40 random bytes, so
// inputs mix the patterns the rules match with noise.
QString text(FuzzedDataProvider &in)
{
    std::string s;
    const int parts = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < parts; ++i) {
        if (in.ConsumeBool())
            s += kTokens[in.ConsumeIntegralInRange<size_t>(0, std::size(kTokens) - 1)];
        else
            s += in.ConsumeRandomLengthString(40);
    }
    // Random bytes as UTF-8 (invalid sequences included) or as Latin-1.
    return in.ConsumeBool() ? QString::fromUtf8(s.data(), int(s.size()))
                            : QString::fromLatin1(s.data(), int(s.size()));
}

// Aborts the process so the fuzzer records the input as a crash whenever a property does not hold.
void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

// libFuzzer calls this once before any input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The decoders log every barcode; keep the run quiet and fast.
    qInstallMessageHandler(dropMessages);
    return 0;
}

// One input is one pass: a firmware text, then a barcode and a model, then setter calls for as
// long as bytes remain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    DriverParameters rec;

    const QString fw = text(in);
    const FirmwareFamily::Classification c =
        FirmwareFamily::classify(fw, in.ConsumeBool(), in.ConsumeBool());
    // The classified version can never be longer than the firmware text, and the type code stays
    // within 3 characters.
    check(c.version.size() <= fw.size() && c.morvaType.size() <= 3);
    if (c.clearNtcFunc)
        rec.setNtcFunc(0);
    // Either the classified version or the raw text is stored, so the setter also sees
    // unclassified firmware texts.
    rec.setFrmVersion(in.ConsumeBool() ? c.version : fw);

    const QString barcode = text(in);
    rec.setBarcode(barcode);
    // Whatever the barcode text, the stored barcode, PCB revision and manufacturing code stay
    // within 20, 3 and 4 characters.
    check(rec.barcode().size() <= 20 && rec.pcbRev().size() <= 3 && rec.mfgCode().size() <= 4);

    const QString model = text(in);
    rec.setModelNumber(model);
    check(rec.modelNumber().size() <= model.size());
    ModelRules::Flags flags;
    flags = ModelRules::apply(c.morvaType, rec.modelNumber(), flags);
    // The model current and voltage are read only to run their parsing on the fuzzed model; their
    // values are not checked.
    rec.modelCurrent();
    rec.modelVoltage();
    rec.setRunTimeCounter(in.ConsumeIntegral<uint32_t>());

    while (in.remaining_bytes() > 0) {
        // Re-read on every pass, since setters and clear() below can change the firmware version.
        const bool blank = rec.frmVersion().contains(QLatin1String("MV5_Bla"));
        const int which = in.ConsumeIntegralInRange(0, 31);
        // Half the values fall in 0..10002, near the ranges the setters check, and the rest span
        // all 32 bits.
        const uint32_t v = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 10002)
                                            : in.ConsumeIntegral<uint32_t>();
        // Sixteen-bit setters get the low half of v, so v = 70000 gives u = 4464; the signed
        // offsets see u = 65535 as -1.
        const ushort u = ushort(v);
        const short s = short(u);
        uint stored = 0;
        switch (which) {
        case 0:
            rec.setLowmaxCurr(u);
            stored = rec.lowmaxCurr();
            break;
        case 1:
            rec.setOprCurr(u);
            stored = rec.oprCurr();
            break;
        case 2:
            rec.setHimaxCurr(u);
            stored = rec.himaxCurr();
            break;
        case 3:
            rec.setRange(u);
            stored = rec.range();
            break;
        case 4:
            rec.setLowmaxVolt(u);
            stored = rec.lowmaxVolt();
            break;
        case 5:
            rec.setOprVolt(u);
            stored = rec.oprVolt();
            break;
        case 6:
            rec.setHimaxVolt(u);
            stored = rec.himaxVolt();
            break;
        case 7:
            rec.setOpenCktVolt(u);
            stored = rec.openCktVolt();
            break;
        case 8:
            rec.setSoftStartCurr(u);
            stored = rec.softStartCurr();
            break;
        case 9:
            rec.setSoftStartVolt(u);
            stored = rec.softStartVolt();
            break;
        case 10:
            rec.setRstDlyCurr(u);
            stored = rec.rstDlyCurr();
            break;
        case 11:
            rec.setRstDlyVolt(u);
            stored = rec.rstDlyVolt();
            break;
        case 12:
            rec.setOffsCurr(s);
            // The signed offsets are compared through ushort, so -1 stored matches u = 65535.
            stored = ushort(rec.offsCurr());
            break;
        case 13:
            rec.setOffsVolt(s);
            stored = ushort(rec.offsVolt());
            break;
        case 14:
            rec.setThermalStbyDly(u);
            stored = rec.thermalStbyDly();
            break;
        case 15:
            rec.setDimmerStbyDly(u);
            stored = rec.dimmerStbyDly();
            break;
        case 16:
            rec.setDimSlewRate(u);
            stored = rec.dimSlewRate();
            break;
        case 17:
            rec.setXferAnalogFunctionNum(v);
            stored = rec.xferAnalogFunctionNum();
            break;
        case 18:
            rec.setXferAnalogOutputMin(v);
            stored = rec.xferAnalogOutputMin();
            break;
        case 19:
            rec.setXferAnalogSetpointMin(v);
            stored = rec.xferAnalogSetpointMin();
            break;
        case 20:
            rec.setXferAnalogSetpointMax(v);
            stored = rec.xferAnalogSetpointMax();
            break;
        case 21:
            rec.setXferAnalogShutdownOff(v);
            stored = rec.xferAnalogShutdownOff();
            break;
        case 22:
            rec.setXferAnalogShutdownOn(v);
            stored = rec.xferAnalogShutdownOn();
            break;
        case 23:
            rec.setXferTriacFunctionNum(v);
            stored = rec.xferTriacFunctionNum();
            break;
        case 24:
            rec.setXferTriacOutputMin(v);
            stored = rec.xferTriacOutputMin();
            break;
        case 25:
            rec.setXferTriacSetpointMin(v);
            stored = rec.xferTriacSetpointMin();
            break;
        case 26:
            rec.setXferTriacSetpointMax(v);
            stored = rec.xferTriacSetpointMax();
            break;
        case 27:
            rec.setXferTriacShutdownOff(v);
            stored = rec.xferTriacShutdownOff();
            break;
        case 28:
            rec.setXferTriacShutdownOn(v);
            stored = rec.xferTriacShutdownOn();
            break;
        case 29:
            rec.setModelNumber(text(in));
            continue;
        case 30:
            rec.setBarcode(text(in));
            continue;
        // Which = 31 clears the record. This case and the two text cases skip the blank check
        // because they store no number.
        default:
            rec.clear();
            continue;
        }
        // Blank drivers keep every value as read.
        if (blank) {
            // With the blank token in the firmware, every setter must keep the value exactly: the
            // 32-bit transfer fields (17 to 28) compare against v, and the 16-bit fields against
            // u.
            check(stored == (which >= 17 ? v : uint(u)));
        }
    }
    return 0;
}
