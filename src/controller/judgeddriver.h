#pragma once

#include <QString>

// The driver whose verdict a fixture gave last, remembered however the
// connection to it went meanwhile: an answer lost, late, damaged or in
// pieces, or the adapter gone and back, tells nothing of who is in it. Only
// an identity read again tells: the same barcode is the same driver, still
// there; another barcode is a new driver.
class JudgedDriver
{
public:
    enum class Identity {
        Same,        // the judged driver, never written or logged again
        New,         // another driver: read and programmed as the lot says
        CouldNotTell // the identity did not come back whole: read it again
    };

    // `now` is the barcode read now; `whole` says it came in a whole answer
    // of a read that nothing interrupted. A judged driver without a barcode
    // cannot be told from another: it is never held for the same.
    static Identity identify(const QString &judged, const QString &now, bool whole);

    Identity identify(const QString &now, bool whole) const
    {
        return identify(m_barcode, now, whole);
    }

    // A verdict was given for the driver of this barcode.
    void judged(const QString &barcode) { m_barcode = barcode; }
    // A new lot: no driver of it has a verdict yet.
    void forget() { m_barcode.clear(); }
    QString barcode() const { return m_barcode; }

private:
    QString m_barcode;
};
