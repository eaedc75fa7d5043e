/*
 * Runs the read of a driver as a state machine driven by take(). Each answer's code decides how it
 * is decoded into DriverParameters, and the returned Action names the next command. The order is
 * firmware, barcode, model, faults, power fail, run time, NTC if the family has it, voltage,
 * current, transfer if the family has it, soft start, and the barcode once more. m_step tells the
 * two barcode answers apart. m_pending keeps the write command of a correction in flight, so its
 * acknowledge can be mapped back to the group to read again. m_corrected lets each group be
 * written back at most once per read.
 */
#include "readcycle.h"

#include "drivercommand.h"
#include "driverparameters.h"
#include "drivervalues.h"
#include "grouppayloads.h"

#include "logcategories.h"

using namespace DriverCommand;
using GroupPayloads::readU16;
using GroupPayloads::readU32;

using G = SettingGroup;
using SettingGroups::bit;
using SettingGroups::info;

// The group table carries the command bytes as numbers: they are the command set's.
static_assert(info(G::Current).readCommand == READCURRENT &&
                  info(G::Current).writeCommand == WRITECURRENT,
              "current group commands");
static_assert(info(G::Voltage).readCommand == READVOLT &&
                  info(G::Voltage).writeCommand == WRITEVOLT,
              "voltage group commands");
static_assert(info(G::SoftStart).readCommand == READSOFTSTART &&
                  info(G::SoftStart).writeCommand == WRITESOFTSTART,
              "soft-start group commands");
static_assert(info(G::Ntc).readCommand == READNTC && info(G::Ntc).writeCommand == WRITENTC,
              "NTC group commands");
static_assert(info(G::Transfer).readCommand == READXFER &&
                  info(G::Transfer).writeCommand == WRITEXFER,
              "transfer group commands");
static_assert(info(G::Model).readCommand == READMODEL && info(G::Model).writeCommand == WRITEMODEL,
              "model commands");

namespace
{
// A group's words as the answer carries them, after the response code.
QVector<quint16> wordsOf(const QByteArray &r, SettingGroup g)
{
    // Words are 16 bits wide, and word i is at DATAINDEX + 2*i: a three-word group reads offsets
    // DATAINDEX, DATAINDEX+2 and DATAINDEX+4.
    QVector<quint16> out;
    const int n = DriverValues::layout(g).size();
    for (int i = 0; i < n; ++i)
        out.append(readU16(r, DATAINDEX + 2 * i));
    return out;
}
} // namespace

QStringList ReadCycle::correctedGroups() const
{
    QStringList out;
    // The names come out in table order, not in the order the groups were corrected.
    for (const SettingGroups::Info &g : SettingGroups::Table)
        if (m_corrected & bit(g.group))
            out << QString::fromLatin1(g.name);
    return out;
}

void ReadCycle::start()
{
    // m_corrected is kept here, so a retried read does not write a group back again until the
    // firmware answer clears it.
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

ReadCycle::Action ReadCycle::read(SettingGroup g)
{
    return read(info(g).readStep, info(g).readCommand);
}

bool ReadCycle::takeGroup(SettingGroup g, const QByteArray &r, DriverParameters &d, const Family &f,
                          ushort diodeDrop)
{
    QVector<quint16> words = wordsOf(r, g);
    // The minimum output word is zeroed before decoding; its index is looked up once and then
    // reused.
    if (g == G::SoftStart && f.mv1()) {
        // that family's soft-start group has no minimum output
        static const int outputMin =
            DriverValues::byName("xferAnalogOutputMin")->field[int(G::SoftStart)];
        words[outputMin] = 0;
    }
    DriverValues::decode(g, words, d, diodeDrop);
    // Only this group's bit counts, because take() has already cleared corrections left over from
    // earlier answers.
    return d.takeCorrections() & bit(g);
}

bool ReadCycle::toWriteBack(SettingGroup g, bool corrected) const
{
    // Without the once-per-read check, a group the rules keep correcting would be written and read
    // again without end.
    return corrected && !(m_corrected & bit(g));
}

ReadCycle::Action ReadCycle::correct(SettingGroup g, const QByteArray &payload)
{
    // The bit is set even when corrections are held, so the dry run's reread sees toWriteBack
    // false and moves on.
    m_corrected |= bit(g);
    if (m_holdCorrections)
        return read(g);
    m_pending = info(g).writeCommand;
    Action a;
    a.next = Next::Correct;
    a.command = m_pending;
    a.payload = payload;
    return a;
}

ReadCycle::Action ReadCycle::correctGroup(SettingGroup g, const DriverParameters &d,
                                          ushort diodeDrop)
{
    return correct(g, GroupPayloads::encode(DriverValues::words(g, d, diodeDrop)));
}

ReadCycle::Action ReadCycle::afterAcknowledge()
{
    // a correction written during the read was taken: read that group again
    const SettingGroups::Info *written = SettingGroups::byWriteCommand(m_pending);
    m_pending = 0;
    // An acknowledge with no known write pending leads nowhere: the action is Nothing.
    if (!written)
        return Action();
    if (written->group == G::SoftStart)
        m_softStartWrong = false;
    return read(written->group);
}

QString ReadCycle::firmwareText(const QByteArray &r, bool crcAware)
{
    if (!crcAware)
        return GroupPayloads::responseText(r);
    // With CRC, the text is the data after DATAINDEX without its two trailing check bytes, cut at
    // the first NUL.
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
    // Compares against the barcode read at step 2 of this read.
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
    // Outside verification, every count is cleared and the read starts over at the firmware probe.
    restart();
    a.next = Next::Restart;
    a.command = READFW;
    return a;
}

ReadCycle::Action ReadCycle::take(const QByteArray &r, DriverParameters &d, const Family &f,
                                  ushort diodeDrop)
{
    // An answer too short to hold a response code is ignored.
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
        // Both barcode reads share one response code, and m_step tells the final one apart.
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
        return read(G::Model);
    case MODELRESPONSE:
        m_model = GroupPayloads::responseText(r);
        d.setModelNumber(m_model);
        if (toWriteBack(G::Model, d.takeCorrections() & bit(G::Model)))
            return correct(G::Model,
                           GroupPayloads::encodeModelNumber(d.modelNumber(), f.longModelField));
        return read(4, READFAULTS);
    case FAULTSRESPONSE:
        // The two fault words are at fixed offsets 3 and 5.
        d.setThermalFault(readU16(r, 3));
        d.setTransientFault(readU16(r, 5));
        return read(5, READPOWERFAIL);
    case POWERFAILRESPONSE:
        d.setPowerFail(readU16(r, 3));
        return read(6, READRUNTIME);
    case RUNTIMERESPONSE:
        d.setRunTimeCounter(readU32(r, 3));
        // Families that are not ntcAware skip the NTC group and go straight to voltage.
        return f.ntcAware ? read(G::Ntc) : read(G::Voltage);
    case NTCRESPONSE:
        takeGroup(G::Ntc, r, d, f, diodeDrop); // never written back by a read
        return read(G::Voltage);
    case VOLTRESPONSE:
        if (toWriteBack(G::Voltage, takeGroup(G::Voltage, r, d, f, diodeDrop)))
            return correctGroup(G::Voltage, d, diodeDrop);
        return read(G::Current);
    case CURRENTRESPONSE:
        if (toWriteBack(G::Current, takeGroup(G::Current, r, d, f, diodeDrop)))
            return correctGroup(G::Current, d, diodeDrop);
        return f.xferAware ? read(G::Transfer) : read(G::SoftStart);
    case XFERRESPONSE:
        if (toWriteBack(G::Transfer, takeGroup(G::Transfer, r, d, f, diodeDrop)))
            return correctGroup(G::Transfer, d, diodeDrop);
        return read(G::SoftStart);
    case SOFTSTARTRESPONSE:
        // Kept even when no write-back follows, so a programming run can still write the soft
        // start group.
        m_softStartWrong = takeGroup(G::SoftStart, r, d, f, diodeDrop);
        if (toWriteBack(G::SoftStart, m_softStartWrong))
            return correctGroup(G::SoftStart, d, diodeDrop);
        return read(FinalBarcodeStep, READBARCODE);
    case ACK:
        return afterAcknowledge();
    default:
        return Action();
    }
}
