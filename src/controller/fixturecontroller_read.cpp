// What the channel's reads mean here: a driver read in a lot is written, a
// verification read outside one is the operator's verdict.
#include "fixturecontroller.h"

#include "driverparameters.h"
#include "programmingcheck.h"
#include "userdialogs.h"

#include "logcategories.h"
#include <QTimer>

bool FixtureController::judgedDriverStillThere()
{
    if (!lot().running() || m_channel->watch().judged().identify(m_display->barcode(), true) !=
                                JudgedDriver::Identity::Same)
        return false;
    // a lost or damaged answer, or the adapter gone and back, took nothing out
    qCInfo(lcController).noquote()
        << "driver" << m_channel->watch().judged().barcode()
        << "has its verdict and is still in the adapter: not written or logged again";
    notify(OperatorNotice::Kind::RemoveDriver,
           OperatorNotice::text(OperatorNotice::Kind::RemoveDriver));
    setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::RemoveDriver));
    setNotification(0);
    // once it is taken out, the next one is asked for again
    m_nextDriverPrompted = false;
    return true;
}

void FixtureController::endOfRead(const WriteRun::ReadEnd &end)
{
    const bool verification = end.verification;
    const bool afterNfcFix = end.afterNfcFix;
    const bool fixNow = end.fixNow;

    quint64 verdict = 0;
    if (verification && !lot().running() && !fixNow) {
        verdict = verifyProgramming();
        queueRecord(verdict, QDateTime::currentDateTime());
        emit programmingVerified(verdict);
    }
    if (!verification) {
        // not even the NFC fix: it is a write
        if (judgedDriverStillThere())
            return;
        if (fixNow)
            fixNFCWrong();
        if (lot().running()) {
            emit readyToConfig();
            m_nextDriverPrompted = false;
        }
        return;
    }
    if (lot().running() && !afterNfcFix) {
        const QString barcode = m_display->barcode();
        // programmed in another lot or at another station counts only when the settings say so
        if (m_lotRun->places().enter(fixture(), barcode) ||
            m_stationRecords->countsAsDuplicate(barcode))
            emit duplicateBarcodeFound();
        m_lotRun->askLabel(m_family.morvaType, m_display->frmVersion(), short(m_display->oprVolt()),
                           short(m_display->oprCurr()));
        emit configDone();
    }
    if (fixNow)
        fixNFCWrong(); // the verdict waits for the fix's own verification read
    else if (!lot().running() && m_run.verdictDue())
        reportVerdict(verdict);
}

void FixtureController::reportVerdict(quint64 code)
{
    m_run.verdictGiven();
    if (!ProgrammingCheck::agrees(code)) {
        const QString names = ProgrammingCheck::differingNames(code).join(QStringLiteral(", "));
        qCWarning(lcController).noquote()
            << "the verification read differs from the program written:" << names;
        tellOperator(OperatorNotice::Kind::ReadCheckFailed, {names});
        markNotice(NoticeRule::Kind::DriverVerdict, m_programmedDriver);
        return;
    }
    // the notice is cleared: the message box says the driver is programmed
    announce(m_box.show(OperatorNotice::Kind::None, QString(), QStringLiteral("transparent"),
                        NotificationBox::ErrorLine));
    // the box comes after the read's handler has returned: behind it the
    // notice is already cleared and the watch keeps the driver shown
    QTimer::singleShot(0, this, [] {
        UserDialogs::instance()->messageBox(
            QMessageBox::Information, QString(),
            QStringLiteral("Driver Programmed with new output values... \nClick the Add "
                           "Connected Driver Program to Database\nbutton to add the new output "
                           "values to your database."),
            QString(), QMessageBox::Ok);
    });
}

void FixtureController::reportUnverified()
{
    m_run.verdictGiven();
    qCWarning(lcController) << "the driver was lost before its program was verified";
    tellOperator(OperatorNotice::Kind::NotVerified);
    // the display is empty once the driver was lost: the verdict is on the one written
    markNotice(NoticeRule::Kind::DriverVerdict, m_programmedDriver);
}

void FixtureController::nfcWaitTimerExpired()
{
    m_channel->endWritePause();
}
