/*
 * Keeps each fixture's place in the lot's quantity as a hash from port to the barcode of its
 * driver in flight, next to the wrapped LotState that does the counting. A fixture's place is
 * taken by claim, gets its barcode from enter, and is freed by settle or release.
 */
#include "ganglot.h"

#include <algorithm>

void GangLot::clear()
{
    m_lot.clear();
    m_claims.clear();
    m_sequence = 0;
    m_closing = false;
}

bool GangLot::claim(const QString &fixture)
{
    if (!m_lot.running() || m_lot.complete() || m_closing)
        return false;
    if (m_claims.contains(fixture))
        return true;
    // Held places count against the quantity together with passes: with quantity 5, 3 done and 2
    // held, a third fixture is refused.
    if (m_lot.done() + m_claims.size() >= m_lot.quantity())
        return false;
    m_claims.insert(fixture, QString());
    return true;
}

bool GangLot::enter(const QString &fixture, const QString &barcode)
{
    auto it = m_claims.find(fixture);
    if (it != m_claims.end())
        it.value() = barcode;
    // every fixture's barcodes share the lot's one list
    return m_lot.enter(barcode);
}

GangLot::Settled GangLot::settle(const QString &fixture, quint64 code)
{
    Settled s;
    // Every settle takes its turn in the order, whether or not it held a place.
    s.sequence = ++m_sequence;
    if (m_claims.remove(fixture) > 0)
        s.counted = m_lot.judge(code);
    else if (code != 0)
        m_lot.judge(code); // a failure still warns
    return s;
}

bool GangLot::release(const QString &fixture)
{
    return m_claims.remove(fixture) > 0;
}

int GangLot::freePlaces() const
{
    if (!m_lot.running())
        return 0;
    return std::max(0, m_lot.quantity() - m_lot.done() - m_claims.size());
}
