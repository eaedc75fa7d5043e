#include "readcycle.h"

#include "drivercommand.h"
#include "driverparameters.h"
#include "grouppayloads.h"
#include "writevalues.h"

#include "logcategories.h"

using namespace DriverCommand;
using GroupPayloads::readU16;
using GroupPayloads::readU32;

namespace
{
// A transfer level as the driver reports it, less the diode drop (never below 0).
uint lessDrop(quint16 raw, ushort drop)
{
    return raw < drop ? 0u : uint(raw - drop);
}

// One bit per group a read may write back.
int bitOf(uchar writeCommand)
{
    switch (writeCommand) {
    case WRITEMODEL:
        return 1;
    case WRITEVOLT:
        return 2;
    case WRITECURRENT:
        return 4;
    case WRITEXFER:
        return 8;
    case WRITESOFTSTART:
        return 16;
    default:
        return 0;
    }
}
} // namespace

QStringList ReadCycle::correctedGroups() const
{
    static const struct {
        uchar command;
        const char *name;
    } groups[] = {{WRITECURRENT, "current"},
                  {WRITESOFTSTART, "softStart"},
                  {WRITEVOLT, "voltage"},
                  {WRITEXFER, "transfer"},
                  {WRITEMODEL, "model"}};
    QStringList out;
    for (const auto &g : groups)
        if (m_corrected & bitOf(g.command))
            out << QString::fromLatin1(g.name);
    return out;
}

void ReadCycle::start()
{
    m_step = 0;
}

void ReadCycle::restart()
{
    m_step = 0;
    m_pending = 0;
    m_corrected = 0;
}

void ReadCycle::cancelCorrection()
{
    m_pending = 0;
}

ReadCycle::Action ReadCycle::read(int step, uchar command)
{
    m_step = step;
    Action a;
    a.next = Next::Read;
    a.command = command;
    return a;
}

ReadCycle::Action ReadCycle::correct(uchar writeCommand, const QByteArray &payload)
{
    m_corrected |= bitOf(writeCommand);
    m_pending = writeCommand;
    Action a;
    a.next = Next::Correct;
    a.command = writeCommand;
    a.payload = payload;
    return a;
}

ReadCycle::Action ReadCycle::afterAcknowledge()
{
    // a correction written during the read was taken: read that group again
    const uchar written = m_pending;
    m_pending = 0;
    switch (written) {
    case WRITECURRENT:
        return read(9, READCURRENT);
    case WRITESOFTSTART:
        m_softStartWrong = false;
        return read(11, READSOFTSTART);
    case WRITEVOLT:
        return read(8, READVOLT);
    case WRITEXFER:
        return read(10, READXFER);
    case WRITEMODEL:
        return read(3, READMODEL);
    default:
        return Action();
    }
}

QString ReadCycle::firmwareText(const QByteArray &r, bool crcAware)
{
    if (!crcAware)
        return GroupPayloads::responseText(r);
    QByteArray bytes = r.mid(DATAINDEX);
    bytes.chop(2);
    qCDebug(lcController) << "frmWareArray  is:" << bytes;
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

ReadCycle::Action ReadCycle::finalBarcode(const QString &barcode)
{
    Action a;
    m_step = 0;
    if (barcode == m_barcode) {
        a.next = Next::Done;
        return a;
    }
    // swapped during the read: what was read came from two drivers
    a.why = QStringLiteral("%1 answers at the end of the read of %2").arg(barcode, m_barcode);
    if (m_verifying) {
        a.next = Next::IdentityLost;
        return a;
    }
    restart();
    a.next = Next::Restart;
    a.command = READFW;
    return a;
}

ReadCycle::Action ReadCycle::take(const QByteArray &r, DriverParameters &d, const Family &f)
{
    if (r.size() <= CODEINDEX)
        return Action();
    const quint8 code = quint8(r.at(CODEINDEX));
    // what a setter corrects is told by the record, group by group
    d.takeCorrections();

    switch (code) {
    case FWRESPONSE: {
        qCDebug(lcController) << "b length is:" << r.size() - DATAINDEX;
        m_corrected = 0;
        m_firmware = firmwareText(r, f.crcAware);
        m_firmwareAnswer = r.mid(DATAINDEX);
        return read(2, READBARCODE);
    }
    case BARCODERESPONSE:
        if (m_step == FinalBarcodeStep)
            return finalBarcode(GroupPayloads::responseText(r));
        m_barcode = GroupPayloads::responseText(r);
        if (m_verifying && m_barcode != m_expectedBarcode) {
            // the driver programmed is gone before its check: this one is new
            Action a;
            a.next = Next::IdentityLost;
            a.why = QStringLiteral("%1 answers before %2 was verified")
                        .arg(m_barcode, m_expectedBarcode);
            return a;
        }
        d.setBarcode(m_barcode);
        return read(3, READMODEL);
    case MODELRESPONSE:
        m_model = GroupPayloads::responseText(r);
        d.setModelNumber(m_model);
        if ((d.takeCorrections() & DriverParameters::ModelCorrected) &&
            !(m_corrected & bitOf(WRITEMODEL)))
            return correct(WRITEMODEL,
                           GroupPayloads::encodeModelNumber(d.modelNumber(), f.longModelField));
        return read(4, READFAULTS);
    case FAULTSRESPONSE:
        d.setThermalFault(readU16(r, 3));
        d.setTransientFault(readU16(r, 5));
        return read(5, READPOWERFAIL);
    case POWERFAILRESPONSE:
        d.setPowerFail(readU16(r, 3));
        return read(6, READRUNTIME);
    case RUNTIMERESPONSE:
        d.setRunTimeCounter(readU32(r, 3));
        return f.ntcAware ? read(7, READNTC) : read(8, READVOLT);
    case NTCRESPONSE:
        d.setNtcRel(readU16(r, 3));
        d.setNtcTop(readU16(r, 5));
        d.setNtcBot(readU16(r, 7));
        d.setNtcMin(readU16(r, 9));
        d.setNtcFunc(readU16(r, 11));
        return read(8, READVOLT);
    case VOLTRESPONSE:
        d.setLowmaxVolt(readU16(r, 3));
        d.setOprVolt(readU16(r, 5));
        d.setHimaxVolt(readU16(r, 7));
        d.setOpenCktVolt(readU16(r, 9));
        d.setRange(readU16(r, 11));
        if ((d.takeCorrections() & DriverParameters::VoltageCorrected) &&
            !(m_corrected & bitOf(WRITEVOLT)))
            return correct(WRITEVOLT, GroupPayloads::encode(RecordGroups::voltage(d)));
        return read(9, READCURRENT);
    case CURRENTRESPONSE:
        d.setLowmaxCurr(readU16(r, 3));
        d.setOprCurr(readU16(r, 5));
        d.setHimaxCurr(readU16(r, 7));
        d.setRange(readU16(r, 9));
        if ((d.takeCorrections() & DriverParameters::CurrentCorrected) &&
            !(m_corrected & bitOf(WRITECURRENT)))
            return correct(WRITECURRENT, GroupPayloads::encode(RecordGroups::current(d)));
        return f.xferAware ? read(10, READXFER) : read(11, READSOFTSTART);
    case XFERRESPONSE:
        d.setXferAnalogFunctionNum(readU16(r, 3));
        d.setXferTriacFunctionNum(readU16(r, 5));
        d.setXferAnalogOutputMin(readU16(r, 7));
        d.setXferTriacOutputMin(readU16(r, 9));
        d.setXferAnalogSetpointMin(lessDrop(readU16(r, 11), f.diodeDrop));
        d.setXferTriacSetpointMin(readU16(r, 13));
        d.setXferAnalogSetpointMax(lessDrop(readU16(r, 15), f.diodeDrop));
        d.setXferTriacSetpointMax(readU16(r, 17));
        d.setXferAnalogShutdownOff(lessDrop(readU16(r, 19), f.diodeDrop));
        d.setXferTriacShutdownOff(readU16(r, 21));
        d.setXferAnalogShutdownOn(lessDrop(readU16(r, 23), f.diodeDrop));
        d.setXferTriacShutdownOn(readU16(r, 25));
        if ((d.takeCorrections() & DriverParameters::TransferCorrected) &&
            !(m_corrected & bitOf(WRITEXFER)))
            return correct(WRITEXFER,
                           GroupPayloads::encode(RecordGroups::transfer(d, f.diodeDrop)));
        return read(11, READSOFTSTART);
    case SOFTSTARTRESPONSE: {
        d.setSoftStartCurr(readU16(r, 3));
        d.setSoftStartVolt(readU16(r, 5));
        d.setRstDlyCurr(readU16(r, 7));
        d.setRstDlyVolt(readU16(r, 9));
        d.setOffsCurr(qint16(readU16(r, 11)));
        d.setOffsVolt(qint16(readU16(r, 13)));
        d.setThermalStbyDly(readU16(r, 15));
        d.setDimmerStbyDly(readU16(r, 17));
        d.setRange(readU16(r, 19));
        d.setDimSlewRate(readU16(r, 21));
        d.setXferAnalogOutputMin(f.mv1 ? 0u : readU16(r, 23));
        m_softStartWrong = d.takeCorrections() & DriverParameters::SoftStartCorrected;
        if (m_softStartWrong && !(m_corrected & bitOf(WRITESOFTSTART)))
            return correct(WRITESOFTSTART, GroupPayloads::encode(RecordGroups::softStart(d)));
        return read(FinalBarcodeStep, READBARCODE);
    }
    case ACK:
        return afterAcknowledge();
    default:
        return Action();
    }
}
