#pragma once

#include <QString>

// Whether the notice in the notification box still tells how things stand
// when something happens at the station. A notice belongs to the event that
// made it and, for a verdict on a driver, to that driver: another driver read,
// a new upgrade or program started, or the failure it followed mended make it
// an earlier verdict, which leaves the box.
class NoticeRule
{
public:
    enum class Kind {
        General,        // a result that belongs to no driver (an import, a prompt)
        DriverVerdict,  // a program or read check of one driver
        UpgradeVerdict, // a firmware upgrade of one driver
    };
    enum class Event { DriverRead, UpgradeStarts, ProgramStarts, FailureMended };

    struct Notice {
        Kind kind = Kind::General;
        QString driver;               // the driver the verdict is on; empty: none known
        bool predatesFailure = false; // shown before a failure was added to the box
    };

    // True: the notice is an earlier verdict and leaves the box. `driver` is
    // the driver just read, for DriverRead.
    static bool outdated(const Notice &notice, Event event, const QString &driver = QString());
};
