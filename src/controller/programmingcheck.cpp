/*
 * Compares the values a programming run wrote with what the verification read found, one value at
 * a time in DriverValues table order, and packs the outcome into one code. Bit 0 marks a test
 * barcode, bit 1 a duplicate, and the bits above hold a mask of the differing values shifted up by
 * two. differingNames shifts that mask back down and maps each set verifyBit to its value's name.
 */
#include "programmingcheck.h"

#include "driverparameters.h"
#include "drivervalues.h"
#include "writevalues.h"

bool ProgrammingCheck::isTestBarcode(const QString &barcode)
{
    return barcode.contains(QLatin1String("EWXXXXXXXXXXXXATEST1")) || barcode.isEmpty() ||
           barcode.contains(QLatin1String("TEST")) || barcode.contains(QLatin1String("test"));
}

quint64 ProgrammingCheck::verify(const WriteValues &w, const DriverParameters &r, bool *duplicate,
                                 QString *mismatch)
{
    if (mismatch)
        mismatch->clear();
    quint64 mask = 0;
    // in table order, which is the order the names are listed in
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        // A value differs only when its comparable forms differ, so raw differences that
        // comparable folds together set no bit.
        if (DriverValues::comparable(v, v.written(w)) == DriverValues::comparable(v, v.read(r)))
            continue;
        mask |= quint64(1) << v.verifyBit;
        if (mismatch)
            mismatch->append(QLatin1String(v.name));
    }
    const bool test = isTestBarcode(r.barcode());
    // The caller's flag is written as well, so a test barcode is never reported as a duplicate.
    if (test && duplicate)
        *duplicate = false;
    const bool dup = duplicate && *duplicate;
    // For example, a mask of 0b101 with a duplicate and no test gives (5 << 2) + 2 = 22.
    return (mask << 2) + (dup ? 2u : 0u) + (test ? 1u : 0u);
}

QStringList ProgrammingCheck::differingNames(quint64 code)
{
    QStringList out;
    // Undoes the shift by two in verify, dropping the two barcode bits.
    const quint64 mask = code >> 2;
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        if (mask & (quint64(1) << v.verifyBit))
            out << QLatin1String(v.name);
    }
    return out;
}
