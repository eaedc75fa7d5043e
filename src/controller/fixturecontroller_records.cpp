// The controller's side of the production records: each verdict handed to
// the station's records after its CSV line, and the duplicate look-up judged.
#include "fixturecontroller.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
// the writer answers within its own time-outs (connect, busy, statement); this only
// keeps a writer that never answers from holding the lot
constexpr int PriorCheckWaitMs = 20000;
} // namespace

bool FixtureController::queueRecord(quint64 code, const QDateTime &when, const QString &verdict,
                                    QString *why)
{
    return m_stationRecords->recordVerdict(*m_display, code, when, verdict, why);
}

void FixtureController::checkPriorRecord()
{
    m_stationRecords->lookUp(m_display->barcode());
}

void FixtureController::settlePriorCheck()
{
    m_duplicateCheckDeclined = false;
    const QString barcode = m_display->barcode();
    const QString asked = m_stationRecords->lookupBarcode();
    if (!lot().running() || asked.isEmpty() || barcode != asked) {
        judgeDriver(QString());
        return;
    }
    // no driver is watched while the verdict waits or asks: a read started now would
    // program the driver again under this verdict
    m_watchingBeforeVerdict = m_channel->probesRunning();
    m_channel->stopProbes();
    m_verdictWaits = VerdictWaits::Lookup;
    if (!m_stationRecords->duplicateIsFailure()) {
        // a look-up that only informs waits for nothing
        endPriorWait();
        judgeDriver(QString());
        return;
    }
    if (!m_stationRecords->lookupPending()) {
        priorCheckAnswered();
        return;
    }
    if (!m_priorCheckBound) {
        // a program ending gives the verified driver its verdict, row and record first
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            settleWaitingVerdict(
                QStringLiteral("the program is ending before the records store answered"));
        });
        m_priorCheckBound = new QTimer(this);
        m_priorCheckBound->setSingleShot(true);
        connect(m_priorCheckBound, &QTimer::timeout, this, [this] {
            m_stationRecords->giveUpLookup(QStringLiteral("the records store did not answer "
                                                          "within %1 s")
                                               .arg(PriorCheckWaitMs / 1000));
        });
    }
    // not answered yet is not "not found": the verdict waits for it, the other fixtures do not
    m_priorCheckBound->start(PriorCheckWaitMs);
}

void FixtureController::priorCheckAnswered()
{
    if (m_verdictWaits != VerdictWaits::Lookup || m_stationRecords->lookupPending())
        return;
    if (m_priorCheckBound)
        m_priorCheckBound->stop();
    StationRecords *records = m_stationRecords;
    if (records->lookupResult() == RecordsWriter::Lookup::Found) {
        // an answer that came after the verification read still fails the driver
        m_duplicateBarcodeFlag = true;
        endPriorWait();
        judgeDriver(QString());
        return;
    }
    if (records->lookupResult() != RecordsWriter::Lookup::Unavailable) {
        endPriorWait();
        judgeDriver(QString());
        return;
    }
    const QString barcode = m_display->barcode();
    records->noteLookupNotMade(barcode);
    // a driver already failing needs no answer: it does not pass either way
    if (verifyProgramming() != 0) {
        endPriorWait();
        judgeDriver(QStringLiteral("skipped"));
        return;
    }
    m_verdictWaits = VerdictWaits::Operator;
    UserDialogs::instance()->ask(
        this, QMessageBox::Warning, QStringLiteral("Duplicate check"),
        QStringLiteral("The duplicate check of barcode %1 cannot be made: %2.")
            .arg(barcode, records->lookupWhy().simplified()),
        QStringLiteral("Go on without it? (No: the driver does not pass.)"),
        QMessageBox::Yes | QMessageBox::No, [this](QMessageBox::StandardButton answer) {
            operatorAnswered(answer == QMessageBox::Yes);
        });
}

void FixtureController::operatorAnswered(bool goOn)
{
    // settled meanwhile: the lot ended or the driver went
    if (m_verdictWaits != VerdictWaits::Operator)
        return;
    endPriorWait();
    if (goOn) {
        judgeDriver(QStringLiteral("skipped"));
        return;
    }
    m_duplicateCheckDeclined = true;
    m_duplicateBarcodeFlag = true;
    judgeDriver(QStringLiteral("declined"));
}

void FixtureController::endPriorWait()
{
    m_verdictWaits = VerdictWaits::No;
    if (m_priorCheckBound)
        m_priorCheckBound->stop();
    if (m_watchingBeforeVerdict && lot().running())
        m_channel->startProbes();
    m_watchingBeforeVerdict = false;
}

void FixtureController::settleWaitingVerdict(const QString &why)
{
    if (m_verdictWaits == VerdictWaits::No)
        return;
    qCInfo(lcController).noquote() << "lot driver" << m_display->barcode()
                                   << "judged before its duplicate check answered:" << why;
    if (m_verdictWaits == VerdictWaits::Lookup) {
        // the answer given up here is judged here, no operator asked
        m_verdictWaits = VerdictWaits::No;
        m_stationRecords->giveUpLookup(why);
        m_stationRecords->noteLookupNotMade(m_display->barcode());
    }
    // asked and not answered: the check was neither made nor waived, so the driver does not pass
    UserDialogs::withdraw(this);
    endPriorWait();
    // a driver already failing does not pass either way
    if (verifyProgramming() != 0) {
        judgeDriver(QStringLiteral("skipped"));
        return;
    }
    m_duplicateBarcodeFlag = true;
    judgeDriver(QStringLiteral("unchecked"));
}

void FixtureController::showAttention(OperatorNotice::Kind kind, const QString &note)
{
    announce(m_box.attention(kind, note));
}
