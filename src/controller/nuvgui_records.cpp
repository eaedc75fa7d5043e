// The controller's side of the production records: each verdict handed to
// the station's records after its CSV line, and the duplicate look-up judged.
#include "nuvgui.h"

#include "driverparameters.h"
#include "userdialogs.h"

#include <QTimer>

namespace
{
// the writer answers within its own time-outs (connect, busy, statement); this only
// keeps a writer that never answers from holding the lot
constexpr int PriorCheckWaitMs = 20000;
} // namespace

int NUVGUI::recordsNotKept()
{
    return m_stationRecords->notKept();
}

bool NUVGUI::queueRecord(quint64 code, const QDateTime &when, const QString &verdict, QString *why)
{
    return m_stationRecords->recordVerdict(*m_display, code, when, verdict, why);
}

void NUVGUI::checkPriorRecord()
{
    m_stationRecords->lookUp(m_display->barcode());
}

QString NUVGUI::settlePriorCheck()
{
    m_duplicateCheckDeclined = false;
    const QString barcode = m_display->barcode();
    const QString asked = m_stationRecords->lookupBarcode();
    if (!lot().running() || asked.isEmpty() || barcode != asked)
        return QString();
    // no driver is watched while the verdict waits or asks: a read started now would
    // program the driver again under this verdict
    const bool watching = m_pingTimer->isActive();
    m_pingTimer->stop();
    const QString mark = judgePriorCheck(barcode);
    if (watching && lot().running())
        m_pingTimer->start();
    return mark;
}

QString NUVGUI::judgePriorCheck(const QString &barcode)
{
    StationRecords *records = m_stationRecords;
    const bool failing = records->duplicateIsFailure();
    // not answered yet is not "not found": the verdict waits for it
    if (failing && records->waitForLookup(PriorCheckWaitMs) && !lot().running())
        return QString();
    if (records->lookupResult() == RecordsWriter::Lookup::Found && failing) {
        // an answer that came after the verification read still fails the driver
        m_duplicateBarcodeFlag = true;
        return QString();
    }
    if (records->lookupPending() || records->lookupResult() != RecordsWriter::Lookup::Unavailable ||
        !failing)
        return QString();
    records->noteLookupNotMade(barcode);
    // a driver already failing needs no answer: it does not pass either way
    if (verifyProgramming() != 0)
        return QStringLiteral("skipped");
    const QMessageBox::StandardButton answer = UserDialogs::instance()->messageBox(
        QMessageBox::Warning, QStringLiteral("Duplicate check"),
        QStringLiteral("The duplicate check of barcode %1 cannot be made: %2.")
            .arg(barcode, records->lookupWhy().simplified()),
        QStringLiteral("Go on without it? (No: the driver does not pass.)"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return QStringLiteral("skipped");
    m_duplicateCheckDeclined = true;
    m_duplicateBarcodeFlag = true;
    return QStringLiteral("declined");
}

void NUVGUI::showAttention(const QString &note, const QString &color)
{
    QString text = m_reportFile;
    if (!text.contains(note))
        text = text.isEmpty() ? note : text + QLatin1Char('\n') + note;
    // stands beside the notice shown, until that is replaced
    if (!m_standingLines.contains(note))
        m_standingLines << note;
    showBoxText(text);
    // red stays red
    if (m_notificationColor != QLatin1String("red"))
        setNotificationColor(color);
    setNotification(20);
}
