/*
 * Builds a passing record with a fixed station, lot and times. The uid is "earlier-" plus the
 * barcode, so the barcode "B1" gives "earlier-B1".
 */
#include "recordfixtures.h"

ProductionRecord RecordFixtures::earlierPass(const QString &barcode)
{
    ProductionRecord r;
    r.uid = QStringLiteral("earlier-") + barcode;
    r.station = QStringLiteral("bench-7");
    r.lotName = QStringLiteral("L-7");
    r.lotStart = QStringLiteral("2026-03-02T08:00:00.000Z");
    r.recordedAt = QStringLiteral("2026-03-02T08:15:00.000Z");
    r.barcode = barcode;
    r.verdict = QStringLiteral("Pass");
    return r;
}
