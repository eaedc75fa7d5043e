#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What a lot driver came to once its verification read and the look-up of
// its barcode were in, and the word its log row and record carry. The check
// code is ProgrammingCheck's: bit 0 a test barcode, bit 1 a duplicate,
// higher bits the values that differ.
class DriverVerdict
{
public:
    enum class Kind {
        Pass,
        NoBarcode,           // programmed, but no barcode to tell it by
        Duplicate,           // its barcode was programmed before
        DuplicateNotChecked, // the records could not be asked and the operator did not let it pass
        Mismatch,            // the verification read differs from what was written
    };
    // How the look-up of the barcode in the records went.
    enum class DuplicateCheck {
        Made,
        Skipped,  // could not be made, the operator went on without it
        Declined, // could not be made, the driver does not pass
    };

    DriverVerdict() = default;
    explicit DriverVerdict(quint64 code, DuplicateCheck check = DuplicateCheck::Made)
        : m_code(code), m_check(check)
    {
    }

    quint64 code() const { return m_code; }
    DuplicateCheck duplicateCheck() const { return m_check; }
    Kind kind() const;
    // The log row's last field and the record's verdict: "Pass",
    // "Fail: (1), Invalid Barcode", ... with " (duplicate check skipped)"
    // when the look-up could not be made.
    QString word() const;

    static Kind kindOf(quint64 code);
    // The word of a check code alone, the look-up made.
    static QString word(quint64 code);
    // A stable name for scripts: "pass", "no-barcode", "duplicate",
    // "duplicate-not-checked", "mismatch".
    static QString name(Kind kind);

private:
    quint64 m_code = 0;
    DuplicateCheck m_check = DuplicateCheck::Made;
};

// carried by signals, queued ones too
Q_DECLARE_METATYPE(DriverVerdict)
Q_DECLARE_METATYPE(DriverVerdict::Kind)
