#include "configtext.h"

#include "writevalues.h"

#include <QJsonObject>

#include <cmath>

int ConfigText::toInteger(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

namespace
{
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

uint ConfigText::voltsToMillivolts(const QString &text)
{
    return scaled(text, 1000.0);
}

uint ConfigText::degreesToAngle(const QString &text)
{
    return scaled(text, 55.5556);
}

QString ConfigText::normaliseModel(const QString &type)
{
    QString t = type;
    const int sep1 = t.indexOf(QLatin1Char('-'));
    const int sep2 = sep1 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep1 + 1);
    const int sep3 = sep2 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep2 + 1);
    const int sep4 = sep3 < 0 ? -1 : t.indexOf(QLatin1Char('-'), sep3 + 1);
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

void ConfigText::takeValues(const QJsonObject &jo, WriteValues &w, DriverValues::Origin origin)
{
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        if (v.origin != origin)
            continue;
        const QString text = jo.value(QLatin1String(v.configKey)).toString();
        quint32 value = 0;
        switch (v.conversion) {
        case DriverValues::Conversion::Integer:
            // a negative offset keeps its bits; the member's type narrows it
            value = quint32(toInteger(text));
            break;
        case DriverValues::Conversion::Range:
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
