#pragma once

#include "drivervalues.h"

#include <QString>
#include <QtGlobal>

class QJsonObject;
struct WriteValues;

// Conversions of the text values of a stored configuration into driver units.
class ConfigText
{
public:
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
};
