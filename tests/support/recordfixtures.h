#pragma once

#include "productionrecord.h"

#include <QString>

// Records the tests put in a store before the station looks there.
namespace RecordFixtures
{
// A pass of `barcode` in another lot of another station, weeks before.
ProductionRecord earlierPass(const QString &barcode);
} // namespace RecordFixtures
