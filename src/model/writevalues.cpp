#include "writevalues.h"

#include "driverparameters.h"
#include "drivervalues.h"

using DriverValues::Group;

namespace
{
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

GroupPayloads::Words WriteValues::currentGroup() const
{
    return DriverValues::words(Group::Current, *this);
}

GroupPayloads::Words WriteValues::voltageGroup() const
{
    return DriverValues::words(Group::Voltage, *this);
}

GroupPayloads::Words WriteValues::ntcGroup() const
{
    return DriverValues::words(Group::Ntc, *this);
}

GroupPayloads::Words WriteValues::softStartGroup() const
{
    return DriverValues::words(Group::SoftStart, *this);
}

GroupPayloads::Words WriteValues::transferGroup(ushort diodeDrop) const
{
    return DriverValues::words(Group::Transfer, *this, diodeDrop);
}

namespace RecordGroups
{

GroupPayloads::Words current(const DriverParameters &r)
{
    return DriverValues::words(Group::Current, r);
}

GroupPayloads::Words voltage(const DriverParameters &r)
{
    return DriverValues::words(Group::Voltage, r);
}

GroupPayloads::Words softStart(const DriverParameters &r)
{
    return DriverValues::words(Group::SoftStart, r);
}

GroupPayloads::Words transfer(const DriverParameters &r, ushort diodeDrop)
{
    return DriverValues::words(Group::Transfer, r, diodeDrop);
}

} // namespace RecordGroups
