/*
 * Answers driver commands from a DriverProfile. Reads copy a profile field or a group's stored
 * bytes into the response, and WRITEMODEL replaces the model text. Every other command is treated
 * as a group write of 16-bit fields, whose layout comes from DriverProfile::fieldNames. fieldIndex
 * maps a field name, bare or prefixed by its group, to its position, so that kept fields can be
 * restored byte for byte.
 */
#include "simulateddriver.h"

#include "drivercommand.h"

namespace
{
// Index of `field` in `group`'s layout, or -1.
int fieldIndex(const QString &group, const QString &field)
{
    // A dotted name such as "current.range" matches only in its own group, while a bare "range"
    // matches in whichever group is being written.
    const int dot = field.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        if (field.left(dot) != group)
            return -1;
        return DriverProfile::fieldNames(group).indexOf(field.mid(dot + 1));
    }
    return DriverProfile::fieldNames(group).indexOf(field);
}
} // namespace

bool SimulatedDriver::writeTouches(quint8 cmd, const QString &field)
{
    if (cmd == DriverCommand::WRITEMODEL)
        return field == QLatin1String("model");
    const QString group = DriverProfile::groupOfCommand(cmd);
    return !group.isEmpty() && fieldIndex(group, field) >= 0;
}

quint8 SimulatedDriver::execute(quint8 cmd, const QByteArray &payload, const QStringList &keep,
                                QByteArray *data)
{
    using namespace DriverCommand;
    data->clear();
    // Commands the profile lists as unsupported are refused before any read or write is
    // considered.
    if (m_profile.unsupported.contains(cmd))
        return NACK;

    switch (cmd) {
    case READFW:
        *data = m_profile.firmwareField();
        return FWRESPONSE;
    case READBARCODE:
        *data = m_profile.barcodeField();
        return BARCODERESPONSE;
    case READMODEL:
        *data = m_profile.modelNumberField();
        return MODELRESPONSE;
    case READFAULTS:
        *data = SimGroups::encode(m_profile.faults);
        return FAULTSRESPONSE;
    case READPOWERFAIL:
        *data = GroupPayloads::encodePowerFail(m_profile.powerFail);
        return POWERFAILRESPONSE;
    case READRUNTIME:
        *data = GroupPayloads::encodeRunTime(m_profile.runTime);
        return RUNTIMERESPONSE;
    case READVOLT:
        *data = m_profile.groupBytes(QStringLiteral("voltage"));
        return VOLTRESPONSE;
    case READCURRENT:
        *data = m_profile.groupBytes(QStringLiteral("current"));
        return CURRENTRESPONSE;
    case READSOFTSTART:
        *data = m_profile.groupBytes(QStringLiteral("softStart"));
        return SOFTSTARTRESPONSE;
    case READNTC:
        *data = m_profile.groupBytes(QStringLiteral("ntc"));
        return NTCRESPONSE;
    case READXFER:
        *data = m_profile.groupBytes(QStringLiteral("transfer"));
        return XFERRESPONSE;
    case WRITEMODEL: {
        QByteArray text = payload;
        // The model text ends at the first zero byte, so a payload that is empty or starts with
        // zero is refused.
        const int zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        if (text.isEmpty())
            return NACK;
        // A kept model still answers ACK, though nothing is stored.
        if (!keep.contains(QStringLiteral("model")))
            m_profile.model = QString::fromLatin1(text);
        return ACK;
    }
    default:
        break;
    }

    const QString group = DriverProfile::groupOfCommand(cmd);
    if (group.isEmpty())
        return NACK;
    QByteArray stored = m_profile.groupBytes(group);
    // Only a payload exactly as long as the stored group is accepted, so every field index below
    // stays inside both arrays.
    if (payload.size() != stored.size())
        return NACK;
    QByteArray next = payload;
    for (const QString &field : keep) {
        const int idx = fieldIndex(group, field);
        if (idx >= 0) {
            // Each field is two bytes, so field 3 occupies bytes 6 and 7. Copying them back from
            // the stored group undoes the write for that field.
            next[idx * 2] = stored[idx * 2];
            next[idx * 2 + 1] = stored[idx * 2 + 1];
        }
    }
    m_profile.setGroupBytes(group, next);
    // Called after the group is stored, so that other groups carrying copies of these values read
    // back what was just written.
    m_profile.shareCopiesOf(group);
    return ACK;
}
