/*
 * Tells whether a barcode read again is the last judged driver, another driver, or cannot be told.
 */
#include "judgeddriver.h"

JudgedDriver::Identity JudgedDriver::identify(const QString &judged, const QString &now, bool whole)
{
    if (!whole)
        return Identity::CouldNotTell;
    if (judged.isEmpty() || now != judged)
        return Identity::New;
    return Identity::Same;
}
