#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class DriverParameters;
struct WriteValues;

// Compares what a programming run wrote with what the verification read
// found: bit 0 a test barcode, bit 1 a duplicate barcode, bits 2-35 the 34
// values ("oprCurr" in bit 35, "ntcMin" in bit 2). 0 is a clean pass.
class ProgrammingCheck
{
public:
    // The code's barcode bits, by name.
    enum Flag : quint64 { TestBarcode = 1, DuplicateBarcode = 2 };

    static bool testBarcode(quint64 code) { return code & TestBarcode; }
    static bool duplicateBarcode(quint64 code) { return code & DuplicateBarcode; }

    static bool isTestBarcode(const QString &barcode);

    // `duplicate` is cleared for a test barcode; `mismatch` receives the names
    // of the values that differ, without separator.
    static quint64 verify(const WriteValues &written, const DriverParameters &read, bool *duplicate,
                          QString *mismatch);

    // The driver holds every value written (a test or duplicate barcode aside).
    static bool agrees(quint64 code) { return (code >> 2) == 0; }
    // The names of the values that differ in `code`, in verification order.
    static QStringList differingNames(quint64 code);
};
