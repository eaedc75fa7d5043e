#include "modelrules.h"

ModelRules::Flags ModelRules::apply(const QString &morvaType, const QString &modelNumber,
                                    Flags current)
{
    Flags f = current;
    // MV1 boards have NTC only on the models that name it.
    if (morvaType == QLatin1String("MV1"))
        f.hideNTC = !(modelNumber.contains(QLatin1String("ZEL8")) ||
                      modelNumber.contains(QLatin1String("PNTC")));
    // KVR models run MV5 firmware on a non-isolated board.
    if (morvaType == QLatin1String("MV5") && modelNumber.contains(QLatin1String("KVR")))
        f.isolatedDriver = false;
    return f;
}
