#pragma once

#include "driverprofile.h"

#include <QByteArray>
#include <QStringList>

// The LED driver behind the adapter: answers each command of the command set
// from its profile and stores what the writes carry.
class SimulatedDriver
{
public:
    SimulatedDriver() = default;
    explicit SimulatedDriver(const DriverProfile &profile) : m_profile(profile) {}

    const DriverProfile &profile() const { return m_profile; }
    DriverProfile &profile() { return m_profile; }

    // Carries out one command: returns the response code and fills the
    // response data. A write stores its values, except the fields named in
    // `keep` ("oprCurr", "current.range", "model"), and answers ACK; a write
    // of the wrong length, an unsupported or an unknown command answers NACK.
    // With shared copies (DriverProfile::copies) the values a write stores
    // are the ones every group carrying them reads back.
    quint8 execute(quint8 cmd, const QByteArray &payload, const QStringList &keep,
                   QByteArray *data);

    // Whether a write of `cmd` with this payload would touch `field` (a name
    // as for `keep`).
    static bool writeTouches(quint8 cmd, const QString &field);

private:
    DriverProfile m_profile;
};
