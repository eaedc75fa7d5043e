#include "noticerule.h"

bool NoticeRule::outdated(const Notice &notice, Event event, const QString &driver)
{
    switch (event) {
    case Event::DriverRead:
        // the same driver read again (its verification, after an upgrade)
        // keeps its verdict; a verdict on no known driver cannot be kept
        return notice.kind != Kind::General && (notice.driver.isEmpty() || notice.driver != driver);
    case Event::UpgradeStarts:
    case Event::ProgramStarts:
        return notice.kind != Kind::General;
    case Event::FailureMended:
        // what the box said before the failure was put there is past
        return notice.predatesFailure;
    }
    return false;
}
