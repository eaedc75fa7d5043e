/*
 * Keeps one lot's counters and its hold bookkeeping. judge counts passes up to the quantity, and
 * hold and release track the log lines still owed while the lot stays paused.
 */
#include "lotstate.h"

#include "productionlog.h"

void LotState::clear()
{
    m_barcodes.clear();
    m_warnings = false;
    m_held = false;
    m_heldLine.clear();
    m_recordOwed = false;
}

void LotState::open(const QString &id, const QDateTime &start)
{
    m_logFailed = false;
    m_start = start;
    m_logName = ProductionLog::logName(id, start);
}

void LotState::start(const QJsonObject &config)
{
    m_config = config;
    m_running = true;
}

bool LotState::enter(const QString &barcode)
{
    const bool seen = m_barcodes.contains(barcode);
    // The barcode is appended even when already seen, so a duplicate appears in the list twice.
    m_barcodes.append(barcode);
    return seen;
}

bool LotState::judge(quint64 code)
{
    if (!m_running || complete())
        return false;
    if (code == 0) {
        ++m_done;
        return true;
    }
    // A duplicate (code 2) counts nothing but leaves the lot without warnings; any other non-zero
    // code marks it.
    if (code != 2)
        m_warnings = true;
    return false;
}

void LotState::hold(const QString &line, const QString &barcode, bool logFailedBefore,
                    bool recordOwed)
{
    if (!m_held) {
        m_heldBarcode = barcode;
        m_logFailedBeforeHold = logFailedBefore;
    }
    // another fixture's driver may be held already: its line stays owed too
    if (!line.isEmpty())
        m_heldLine = m_heldLine.isEmpty() ? line : m_heldLine + QLatin1Char('\n') + line;
    m_recordOwed = m_recordOwed || recordOwed;
    m_held = true;
    m_paused = 1;
}

void LotState::release(bool written)
{
    // Releasing without writing the line leaves the log marked failed.
    if (m_held && written)
        m_logFailed = m_logFailedBeforeHold;
    m_held = false;
    m_heldLine.clear();
    m_recordOwed = false;
}
