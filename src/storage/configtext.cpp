/*
 * Converts between the text fields of a stored configuration and the driver's numeric units, in
 * both directions. takeValues walks the driver value table, reads each entry's key from a JSON
 * object and converts the text with toInteger, voltsToMillivolts or degreesToAngle before storing
 * it. configLine goes the other way: it formats the connected driver's parameters into one
 * comma-joined line whose field order keyOrder fixes.
 */
#include "configtext.h"

#include "driverparameters.h"
#include "writevalues.h"

#include <QJsonObject>

#include <cmath>

// Parses base 10 only, so "0x10", "12abc" and a number that overflows int all give 0, while "-5"
// gives -5.
int ConfigText::toInteger(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

namespace
{
// Rounds halves toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
qint64 roundHalfUp(double x)
{
    return qint64(std::floor(x + 0.5));
}

// Both unit conversions use this. Non-numbers, NaN and infinities give 0, results at or below zero
// give 0, and results at or above the 32-bit maximum stop there, so the final cast never sees a
// value out of range.
uint scaled(const QString &text, double factor)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    const double r = std::floor(v * factor + 0.5);
    // keep out-of-range input from overflowing the conversion
    if (r <= 0)
        return 0;
    if (r >= 4294967295.0)
        return 4294967295u;
    return uint(r);
}
} // namespace

// "4.2" becomes floor(4200 + 0.5) = 4200 mV, and "-1" becomes 0.
uint ConfigText::voltsToMillivolts(const QString &text)
{
    return scaled(text, 1000.0);
}

// "90" becomes floor(90 × 55.5556 + 0.5) = floor(5000.504) = 5000.
uint ConfigText::degreesToAngle(const QString &text)
{
    return scaled(text, 55.5556);
}

// Only the fourth dash-separated segment is looked at. It is dropped, with its dash, when it
// begins with S or T and either the text ends in "-S" or "-T" or the next dash comes right after
// that letter.
QString ConfigText::normaliseModel(const QString &type)
{
    QString t = type;
    const int sep1 = t.indexOf(QLatin1Char('-'));
    const int sep2 = sep1 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep1 + 1);
    const int sep3 = sep2 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep2 + 1);
    const int sep4 = sep3 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep3 + 1);
    // For "A-B-C-S-ISO" the separators sit at 1, 3, 5 and 7. The letter after the third is 'S' and
    // the fourth separator is at 5 + 2, so "-S" goes and "A-B-C-ISO" is left; the trailing "-ISO"
    // is then chopped, giving "A-B-C".
    if (sep3 >= 0 && sep3 + 1 < t.size()) {
        const QChar c = t.at(sep3 + 1);
        const bool segmentEnds = t.endsWith(QLatin1String("-S")) ||
                                 t.endsWith(QLatin1String("-T")) || (sep4 >= 0 && sep4 == sep3 + 2);
        if ((c == QLatin1Char('S') || c == QLatin1Char('T')) && segmentEnds)
            t.remove(sep3, 2);
    }
    if (t.endsWith(QLatin1String("-ISO")))
        t.chop(4);
    return t;
}

// Only table entries of the given origin are touched. A key the object lacks reads as empty text,
// and every conversion still turns that into a value (0, or 1 for a range) that is written.
void ConfigText::takeValues(const QJsonObject &jo, WriteValues &w, DriverValues::Origin origin)
{
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        if (v.origin != origin)
            continue;
        const QString text = jo.value(QLatin1String(v.configKey)).toString();
        quint32 value = 0;
        switch (v.conversion) {
        case DriverValues::Conversion::Integer: {
            // a negative offset keeps its bits; the member's type narrows it,
            // but a number beyond a 16-bit value's reach is never wrapped into
            // a small one the family's limits would let through
            const int n = toInteger(text);
            // The number is clamped to the member's range before its bits are kept. 70000 for a
            // U16 gives 65535, and -40000 for an I16 gives -32768, stored as 0xFFFF8000 in the
            // 32-bit value.
            if (v.type == DriverValues::Type::U16)
                value = quint32(qBound(0, n, 0xFFFF));
            else if (v.type == DriverValues::Type::I16)
                value = quint32(qBound(-0x8000, n, 0x7FFF));
            else
                value = quint32(n);
            break;
        }
        case DriverValues::Conversion::Range:
            // Only the exact text "High" gives 2; any other text, an empty one included, gives 1.
            value = text == QLatin1String("High") ? 2 : 1;
            break;
        case DriverValues::Conversion::Millivolts:
            value = voltsToMillivolts(text);
            break;
        case DriverValues::Conversion::Angle:
            value = degreesToAngle(text);
            break;
        }
        v.setWritten(w, value);
    }
}

// ---- the configuration line --------------------------------------------------

const QStringList &ConfigText::keyOrder()
{
    // This list must stay in step with the values in configLine, field for field, because
    // addConfig pairs the split fields of a line with these names by index. It is built once, on
    // the first call.
    static const QStringList keys = {
        QStringLiteral("aFuncNum"),    QStringLiteral("aOutMin"),   QStringLiteral("aShOff"),
        QStringLiteral("aShOn"),       QStringLiteral("aSpMax"),    QStringLiteral("aSpMin"),
        QStringLiteral("desCription"), QStringLiteral("dimStbDly"), QStringLiteral("dimSlewRate"),
        QStringLiteral("engineering"), QStringLiteral("maxCurr"),   QStringLiteral("maxCurrHi"),
        QStringLiteral("maxVolt"),     QStringLiteral("maxVoltHi"), QStringLiteral("ntcBot"),
        QStringLiteral("ntcFunc"),     QStringLiteral("ntcMin"),    QStringLiteral("ntcRel"),
        QStringLiteral("ntcTop"),      QStringLiteral("ocVolt"),    QStringLiteral("offsCurr"),
        QStringLiteral("offsVolt"),    QStringLiteral("oprCurr"),   QStringLiteral("oprVolt"),
        QStringLiteral("power"),       QStringLiteral("range"),     QStringLiteral("rdCurr"),
        QStringLiteral("rdVolt"),      QStringLiteral("ssCurr"),    QStringLiteral("ssVolt"),
        QStringLiteral("tFuncNum"),    QStringLiteral("tOutMin"),   QStringLiteral("tShOff"),
        QStringLiteral("tShOn"),       QStringLiteral("tSpMax"),    QStringLiteral("tSpMin"),
        QStringLiteral("tsStbDly"),    QStringLiteral("type"),      QStringLiteral("voltRange"),
    };
    return keys;
}

// The engineering field is always written as "Factory", and power is computed from the operating
// voltage and current.
QString ConfigText::configLine(const DriverParameters &p, const QString &description)
{
    const QStringList values = {
        QString::number(p.xferAnalogFunctionNum()),
        QString::number(p.xferAnalogOutputMin()),
        voltsText(p.xferAnalogShutdownOff()),
        voltsText(p.xferAnalogShutdownOn()),
        voltsText(p.xferAnalogSetpointMax()),
        voltsText(p.xferAnalogSetpointMin()),
        description,
        QString::number(p.dimmerStbyDly()),
        QString::number(p.dimSlewRate()),
        QStringLiteral("Factory"),
        QString::number(p.lowmaxCurr()),
        QString::number(p.himaxCurr()),
        QString::number(p.lowmaxVolt()),
        QString::number(p.himaxVolt()),
        QString::number(p.ntcBot()),
        QString::number(p.ntcFunc()),
        QString::number(p.ntcMin()),
        QString::number(p.ntcRel()),
        QString::number(p.ntcTop()),
        QString::number(p.openCktVolt()),
        QString::number(p.offsCurr()),
        QString::number(p.offsVolt()),
        QString::number(p.oprCurr()),
        QString::number(p.oprVolt()),
        powerText(p.oprVolt(), p.oprCurr()),
        rangeText(p.range()),
        QString::number(p.rstDlyCurr()),
        QString::number(p.rstDlyVolt()),
        QString::number(p.softStartCurr()),
        QString::number(p.softStartVolt()),
        QString::number(p.xferTriacFunctionNum()),
        QString::number(p.xferTriacOutputMin()),
        degreesText(p.xferTriacShutdownOff()),
        degreesText(p.xferTriacShutdownOn()),
        degreesText(p.xferTriacSetpointMax()),
        minDegreesText(p.xferTriacSetpointMin()),
        QString::number(p.thermalStbyDly()),
        p.modelNumber(),
        voltRangeText(p.range(), p.lowmaxVolt(), p.himaxVolt()),
    };
    // The assert is checked in debug builds only. The values are joined without quoting, so a
    // description containing a comma yields more than KeyCount fields when the line is split
    // again, and addConfig declines such a line.
    Q_ASSERT(values.size() == KeyCount);
    return values.join(QLatin1Char(','));
}

QString ConfigText::voltsText(quint32 millivolts)
{
    // 4200 mV gives "4.20".
    return QString::number(millivolts / 1000.0, 'f', 2);
}

QString ConfigText::degreesText(quint32 angle)
{
    // 5000 / 55.556 ≈ 89.9993, which rounds half up to "90".
    return QString::number(roundHalfUp(angle / 55.556));
}

QString ConfigText::minDegreesText(quint32 angle)
{
    // The value is not rounded to whole degrees: 5000 gives "89.9993".
    return QString::number(angle / 55.556, 'g', 6);
}

QString ConfigText::rangeText(quint16 range)
{
    // 0 gives "Single", 1 gives "Low", and any other value, not only 2, gives "High".
    if (range == 0)
        return QStringLiteral("Single");
    if (range == 1)
        return QStringLiteral("Low");
    return QStringLiteral("High");
}

QString ConfigText::voltRangeText(quint16 range, quint16 lowmaxVolt, quint16 himaxVolt)
{
    // Range 2 and above uses the high limit, otherwise the low one. A limit of 42 gives "32 to
    // 42", since 42 / 1.3125 = 32.
    const quint16 m = range >= 2 ? himaxVolt : lowmaxVolt;
    return QString::number(roundHalfUp(m / 1.3125)) + QStringLiteral(" to ") + QString::number(m);
}

QString ConfigText::powerText(quint16 oprVolt, quint16 oprCurr)
{
    // The product of two 16-bit values needs all 32 unsigned bits.
    return QString::number(quint32(oprVolt) * quint32(oprCurr));
}
