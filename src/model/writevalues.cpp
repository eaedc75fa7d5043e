/*
 * Fills the values to write from a record and builds each group's payload words, from the values
 * to write or from the record, through the driver values table. Each group accessor is one call to
 * DriverValues::words with its group; only the transfer group passes a diode drop, the others the
 * default 0.
 */
#include "writevalues.h"

#include "driverparameters.h"
#include "drivervalues.h"

using DriverValues::Group;

namespace
{
// Walks every table row and copies the record's value through the row's read and setWritten
// functions; with engineeringOnly, rows of any other origin keep what the struct already holds.
void take(WriteValues &w, const DriverParameters &r, bool engineeringOnly)
{
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        if (!engineeringOnly || v.origin == DriverValues::Origin::Engineering)
            v.setWritten(w, v.read(r));
    }
}
} // namespace

void WriteValues::takeEngineeringValues(const DriverParameters &r)
{
    take(*this, r, true);
}

void WriteValues::takeAll(const DriverParameters &r)
{
    take(*this, r, false);
}

QVector<quint16> WriteValues::currentGroup() const
{
    return DriverValues::words(Group::Current, *this);
}

QVector<quint16> WriteValues::voltageGroup() const
{
    return DriverValues::words(Group::Voltage, *this);
}

QVector<quint16> WriteValues::ntcGroup() const
{
    return DriverValues::words(Group::Ntc, *this);
}

QVector<quint16> WriteValues::softStartGroup() const
{
    return DriverValues::words(Group::SoftStart, *this);
}

// The drop raises only the rows whose diodeDrop flag is set; a drop of 0 leaves every word as
// stored.
QVector<quint16> WriteValues::transferGroup(ushort diodeDrop) const
{
    return DriverValues::words(Group::Transfer, *this, diodeDrop);
}

namespace RecordGroups
{

QVector<quint16> current(const DriverParameters &r)
{
    return DriverValues::words(Group::Current, r);
}

QVector<quint16> voltage(const DriverParameters &r)
{
    return DriverValues::words(Group::Voltage, r);
}

QVector<quint16> softStart(const DriverParameters &r)
{
    return DriverValues::words(Group::SoftStart, r);
}

QVector<quint16> transfer(const DriverParameters &r, ushort diodeDrop)
{
    return DriverValues::words(Group::Transfer, r, diodeDrop);
}

} // namespace RecordGroups
