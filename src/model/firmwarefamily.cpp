/*
 * Turns a firmware version text into capability flags by substring tests, starting from the
 * controller's own checksum and model-field flags, and returns them with the version text to
 * store. The tests run in a fixed order and later ones override earlier ones: a "CRC" anywhere
 * sets the checksum flags even for MV1, and the "MV5_Bla" case, tested on the stored text,
 * overrides the NTC, transfer and family flags last.
 */
#include "firmwarefamily.h"

#include "logcategories.h"

#include <initializer_list>

namespace
{

// True as soon as any of the parts occurs in the text; an empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *p : parts) {
        if (text.contains(QLatin1String(p)))
            return true;
    }
    return false;
}

} // namespace

FirmwareFamily::Classification FirmwareFamily::classify(const QString &fw, bool crcAware,
                                                        bool longModelField)
{
    Classification c;
    c.crcAware = crcAware;
    c.longModelField = longModelField;

    // The family code is the first three characters; a shorter text gives itself whole.
    c.morvaType = fw.left(3);
    c.hideDimmer = fw.contains(QLatin1String("SIL")) || fw.contains(QLatin1String("DAL"));
    c.triacAware = fw.contains(QLatin1String("HP"));
    if (c.morvaType == QLatin1String("MV1")) {
        c.longModelField = false;
        c.xferAware = fw.contains(QLatin1String("DIM"));
    } else {
        c.xferAware = true;
        // The standard variant (family code, "_" or nothing) carries a checksum.
        if (fw.indexOf(QLatin1Char('_')) <= 3) {
            c.crcAware = true;
            c.longModelField = true;
        }
    }
    if (fw.contains(QLatin1String("CRC"))) {
        c.crcAware = true;
        c.longModelField = true;
    }
    if (fw.contains(QLatin1String("NTC"))) {
        c.ntcAware = true;
        c.hideNTC = false;
    } else {
        c.ntcAware = false;
        c.hideNTC = true;
        c.clearNtcFunc = true;
    }
    c.cvAware = fw.contains(QLatin1String("CV"));
    c.unlistedFamily = !containsAny(fw, {"MV5_", "MV5HP_", "MV1", "MV5DMF_", "QZNPWB_"});
    qCDebug(lcProtocol).noquote().nospace() << "firmware is: " << fw;

    c.version = fw;
    // chop(2) drops the last two characters whenever crcAware was set, whether by the caller or by
    // any step above.
    if (c.crcAware)
        c.version.chop(2);

    // the last two steps look at the version as stored, checksum removed
    if (c.version.contains(QLatin1String("MV5_Bla"))) {
        c.unlistedFamily = true;
        c.crcAware = true;
        c.xferAware = true;
        c.ntcAware = false;
        c.cvAware = true;
    }
    // "MV5DCO_" counts here but not for unlistedFamily, and "QZNPWB_" the other way round, so the
    // two flags are not each other's opposite.
    c.isolatedDriver = !containsAny(c.version, {"MV5_", "MV5HP_", "MV1", "MV5DMF_", "MV5DCO_"});
    return c;
}
