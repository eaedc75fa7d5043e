#pragma once

#include "drivervalues.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class DriverParameters;
class QJsonObject;
struct WriteValues;

// A stored configuration's text and the driver's values: the text values of
// a configuration converted into driver units, and the driver's values
// written as a configuration line.
class ConfigText
{
public:
    // ---- text to values ------------------------------------------------------

    // Decimal integer; 0 for text that is not a whole number.
    static int toInteger(const QString &text);
    // Volts of control voltage to mV, rounded (halves up); 0 for non-numbers.
    static uint voltsToMillivolts(const QString &text);
    // Degrees of phase angle to the driver's unit (55.5556 per degree), rounded.
    static uint degreesToAngle(const QString &text);
    // The model of a configuration as the driver reports it: the "-S"/"-T"
    // segment after the third separator dropped first, then a trailing "-ISO".
    static QString normaliseModel(const QString &type);

    // The configuration's values of one origin into `w`, each read from its
    // key with its conversion.
    static void takeValues(const QJsonObject &jo, WriteValues &w, DriverValues::Origin origin);

    // ---- values to text: the configuration line --------------------------------

    static constexpr int KeyCount = 39;

    // The 39 keys in line order.
    static const QStringList &keyOrder();
    // The connected driver's configuration as a configuration line.
    static QString configLine(const DriverParameters &p, const QString &description);

    // Text forms of the configuration values.
    static QString voltsText(quint32 millivolts); // 2 decimals
    static QString degreesText(quint32 angle);    // whole degrees, halves up
    static QString minDegreesText(quint32 angle); // up to 6 significant digits
    static QString rangeText(quint16 range);      // "Single", "Low", "High"
    static QString voltRangeText(quint16 range, quint16 lowmaxVolt, quint16 himaxVolt);
    static QString powerText(quint16 oprVolt, quint16 oprCurr);
};
