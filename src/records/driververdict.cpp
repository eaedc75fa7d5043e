#include "driververdict.h"

namespace
{
struct Row {
    DriverVerdict::Kind kind;
    const char *name;
    const char *word; // nullptr: "Fail: (" and the code's bits
};

// the log's verdict words, which readers of the CSV files match on
const Row kRows[] = {
    {DriverVerdict::Kind::Pass, "pass", "Pass"},
    {DriverVerdict::Kind::NoBarcode, "no-barcode", "Fail: (1), Invalid Barcode"},
    {DriverVerdict::Kind::Duplicate, "duplicate", "Fail: (10), Duplicate Barcode"},
    {DriverVerdict::Kind::DuplicateNotChecked, "duplicate-not-checked",
     "Fail: (10), Duplicate check not made"},
    {DriverVerdict::Kind::Mismatch, "mismatch", nullptr},
};

const Row &row(DriverVerdict::Kind kind)
{
    for (const Row &r : kRows)
        if (r.kind == kind)
            return r;
    return kRows[0];
}
} // namespace

DriverVerdict::Kind DriverVerdict::kindOf(quint64 code)
{
    if (code == 0)
        return Kind::Pass;
    // a warning is a test or a duplicate barcode alone; anything more fails
    if (code == 1)
        return Kind::NoBarcode;
    if (code == 2)
        return Kind::Duplicate;
    return Kind::Mismatch;
}

DriverVerdict::Kind DriverVerdict::kind() const
{
    const Kind k = kindOf(m_code);
    return k == Kind::Duplicate && m_check == DuplicateCheck::Declined ? Kind::DuplicateNotChecked
                                                                       : k;
}

QString DriverVerdict::word(quint64 code)
{
    // the log calls a test barcode so whatever its duplicate bit says
    const char *w = row(code == 3 ? Kind::NoBarcode : kindOf(code)).word;
    if (w)
        return QLatin1String(w);
    return QStringLiteral("Fail: (") + QString::number(code, 2) + QLatin1Char(')');
}

QString DriverVerdict::word() const
{
    // a driver not let through for want of the look-up fails for that, whatever else it holds
    if (m_check == DuplicateCheck::Declined)
        return QLatin1String(row(Kind::DuplicateNotChecked).word);
    const QString w = word(m_code);
    return m_check == DuplicateCheck::Skipped ? w + QStringLiteral(" (duplicate check skipped)")
                                              : w;
}

QString DriverVerdict::name(Kind kind)
{
    return QLatin1String(row(kind).name);
}
