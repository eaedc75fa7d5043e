#pragma once

#include "lotstate.h"

#include <QHash>
#include <QString>

// One lot run over several fixtures at once, in one event loop: which fixture
// holds a place in the lot's quantity for the driver it programs, and the
// order its verdicts settle in. The count, the barcodes and the warnings stay
// the LotState's, held here unchanged, so a lot on one fixture counts as before.
// A fixture is named by its port, as the adapters are.
class GangLot
{
public:
    // What a verdict settled: its place in the lot's verdict order (from 1)
    // and whether it counted as a pass.
    struct Settled {
        quint64 sequence = 0;
        bool counted = false;
    };

    LotState &lot() { return m_lot; }
    const LotState &lot() const { return m_lot; }

    // A lot is configured again: no places held, the verdict order starts over.
    void clear();

    // A fixture about to program a driver takes a place in the quantity.
    // Refused when the lot does not run, or its passes plus the drivers on the
    // other fixtures reach the quantity: that fixture programs nothing. A place
    // freed later (a failure, a duplicate, a fixture gone) can be claimed again.
    // A fixture holds one place at most: claiming again keeps it.
    bool claim(const QString &fixture);
    // The lot is being aborted: no fixture claims a place any more; the
    // drivers being written still settle theirs. Until the next clear().
    void close() { m_closing = true; }
    bool closing() const { return m_closing; }
    // The fixture's driver's barcode joins the lot; true when a duplicate: on
    // another fixture now, or seen before on any, as on one fixture.
    bool enter(const QString &fixture, const QString &barcode);
    // The fixture's driver's verdict (0 passed, 2 duplicate) settles its place:
    // a pass counts once, anything else frees the place, a failure warns. A
    // verdict without a place (its fixture was let go) takes its turn in the
    // order but counts no pass: its place may be someone else's by now.
    Settled settle(const QString &fixture, quint64 code);
    // The fixture is gone (adapter pulled out): its place is free. Its driver's
    // barcode stays seen, it may have been written. True when it held a place.
    bool release(const QString &fixture);

    bool holds(const QString &fixture) const { return m_claims.contains(fixture); }
    // the barcode entered on the fixture's place, empty before
    QString barcode(const QString &fixture) const { return m_claims.value(fixture); }
    int inFlight() const { return m_claims.size(); }
    int freePlaces() const;
    quint64 lastSequence() const { return m_sequence; }

private:
    LotState m_lot;
    // fixture -> barcode of its driver in flight
    QHash<QString, QString> m_claims;
    quint64 m_sequence = 0;
    bool m_closing = false;
};
