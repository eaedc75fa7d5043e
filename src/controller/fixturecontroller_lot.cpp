// Lot programming: one stored configuration into every driver of a lot, the
// fixture's part in it and what it hears of the others.
#include "fixturecontroller.h"

#include "logcategories.h"

#include "drivermessage.h"
#include "driverparameters.h"
#include "productionlog.h"
#include "soundcues.h"

#include <QDateTime>
#include <QTimer>

void FixtureController::startLot(const QJsonObject &jo, const QString &id, short qty)
{
    m_channel->watch().judged().forget();
    lot().open(id, QDateTime::currentDateTime());
    // no driver is programmed for a lot whose log cannot even be created
    QString path;
    QString why;
    if (!m_lotRun->createLog(m_dataFolder,
                             QStringLiteral("Lot configuration for Lot - ") + id +
                                 QStringLiteral(" of ") + QString::number(qty) +
                                 QStringLiteral(" drivers started."),
                             &path, &why)) {
        qCWarning(lcController).noquote() << "lot not started, log not created:" << path << why;
        tellOperator(OperatorNotice::Kind::LotNotStarted, {id, path, why});
        emit invalidStockConfigValues();
        return;
    }
    setLotID(id);
    setLotQty(qty);
    setLotQtyDone(0);
    writeLogLine(ProductionLog::header());
    lot().start(jo);
    m_nextDriverPrompted = false;
    m_stationRecords->refreshMetrics();
    // the other fixtures join it
    m_lotRun->begin(this);
    // a fixture of several may have no driver yet: it waits for one, as the others do
    if (fixture().isEmpty() || driverSettled())
        configDriver(jo);
    else if (constatus() == 1)
        promptNextDriver(); // a driver being read now is programmed when its read ends
    if (lot().logFailed())  // still shown once programming has announced itself
        reportLogFailure(logFilePath(), QString());
}

void FixtureController::joinLotRun(LotRun *run, const QString &port)
{
    LotRun *next = run ? run : m_ownRun;
    if (next != m_lotRun) {
        disconnect(m_lotRun, nullptr, this, nullptr);
        m_lotRun = next;
        m_lotRun->shareRecords(m_stationRecords);
        followLotRun();
        emit lotRunChanged();
    }
    // this fixture's adapter alone, never a scan of the others'
    m_channel->fixOn(port);
}

void FixtureController::followLotRun()
{
    connect(m_lotRun, &LotRun::started, this, [this](QObject *by) {
        if (by == this)
            return;
        // a lot is written alike at every fixture: with the choice of the one that started it
        if (const auto *starter = qobject_cast<const FixtureController *>(by))
            m_allowedToEditEngParams = starter->m_allowedToEditEngParams;
        joinLot();
    });
    // the lot's count shows on every fixture, whichever counted
    connect(m_lotRun, &LotRun::counted, this, &FixtureController::lotQtyDoneChanged);
    // a held lot resumed anywhere: a driver that waited here goes on
    connect(m_lotRun, &LotRun::resumed, this, [this](QObject *by) {
        if (by != this)
            lotResumedElsewhere();
    });
    // aborted elsewhere: a verdict waiting here is given before the lot ends
    connect(m_lotRun, &LotRun::aborting, this, [this](QObject *by) {
        if (by != this)
            settleWaitingVerdict(QStringLiteral("the lot was aborted before it was answered"));
    });
}

void FixtureController::joinLot()
{
    if (!lot().running())
        return;
    m_duplicateBarcodeFlag = false;
    m_nextDriverPrompted = false;
    m_channel->watch().judged().forget();
    emit lotIDChanged();
    emit lotQtyChanged();
    emit lotQtyDoneChanged();
    if (driverSettled())
        configDriver(lot().config());
    else if (constatus() == 1)
        promptNextDriver();
    // a driver being read now is programmed when its read ends; an adapter
    // not looked on yet prompts once the watch finds it empty
}

QString FixtureController::notKeptRow(const QString &rows)
{
    // each row's last field, its verdict, says the record is missing
    QStringList lines = rows.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l += QStringLiteral(" (record NOT kept)");
    return lines.join(QLatin1Char('\n'));
}

void FixtureController::lotResumedElsewhere()
{
    if (!lot().running() || lot().paused() != 0)
        return;
    restartPinger();
    // only a driver that waited for the lot: a driver already judged here stays as it is
    if (m_waitsForResume && driverSettled())
        configDriver(lot().config());
}

void FixtureController::watchAfterLot()
{
    // a write or an upgrade under way restarts the watch itself when it ends
    if (lot().running() || m_channel->probesRunning() || !m_run.idle())
        return;
    restartPinger();
}

void FixtureController::lotEndedElsewhere(bool completed, OperatorNotice::Kind kind,
                                          const QString &text, const QString &color)
{
    notify(kind, text);
    setNotificationColor(color);
    setNotification(completed ? 0 : 20);
    emit lotQtyDoneChanged();
    emit lotConfigurationDone(completed);
}

void FixtureController::promptNextDriver()
{
    notify(OperatorNotice::Kind::ConnectNext,
           OperatorNotice::text(OperatorNotice::Kind::ConnectNext));
    setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::ConnectNext));
    setNotification(20);
    m_nextDriverPrompted = true;
}

void FixtureController::leavePlace(const QString &why)
{
    // a driver verified here is judged, never left unfinished
    if (verdictWaiting()) {
        settleWaitingVerdict(why);
        return;
    }
    // entered at its verification; before, the barcode read
    QString barcode = m_lotRun->places().barcode(fixture());
    if (barcode.isEmpty())
        barcode = m_display->barcode();
    if (!m_lotRun->places().release(fixture()))
        return;
    qCInfo(lcController).noquote() << "lot driver" << barcode << "without a verdict:" << why;
    emit lotDriverUnfinished(barcode, why);
}

void FixtureController::removeDriver()
{
    settlePriorCheck();
}

void FixtureController::judgeDriver(const QString &priorCheck)
{
    if (!lot().running()) {
        // the lot ended elsewhere before its verdict: the driver is told of, not logged
        leavePlace(QStringLiteral("the lot ended before its verdict was logged"));
        emit lotDriverJudged();
        return;
    }
    const quint64 r = verifyProgramming();
    // from now on this driver, read again at this fixture, is not written again
    m_channel->watch().judged().judged(m_display->barcode());
    // the log and the record say when the records could not be asked
    const DriverVerdict judged(
        r, priorCheck == QLatin1String("declined") || priorCheck == QLatin1String("unchecked")
               ? DriverVerdict::DuplicateCheck::Declined
           : priorCheck == QLatin1String("skipped") ? DriverVerdict::DuplicateCheck::Skipped
                                                    : DriverVerdict::DuplicateCheck::Made);
    const QString verdict = judged.word();
    m_lastVerdict = verdict;
    m_lastVerdictKind = judged.kind();
    // a pass counted is told on every fixture
    const GangLot::Settled settled = m_lotRun->settle(fixture(), r);
    const QDateTime now = QDateTime::currentDateTime();
    QString row = ProductionLog::buildRow(*m_display, r, now);
    // the verdict is the row's last field
    row.chop(ProductionLog::verdict(r).size());
    row += verdict;
    const bool logFailedBefore = lot().logFailed();
    // a lot that stands owes a line or a record: it is never completed before they are kept
    const bool heldBefore = lot().held();
    // the record first: a driver is logged as done only once its record is durable
    QString recordWhy;
    const bool kept = queueRecord(r, now, verdict, &recordWhy);
    const bool recordLost = !kept && m_stationRecords->enabled();
    m_lastRecordKept = !recordLost;
    const bool holding = recordLost && (!lot().complete() || heldBefore);
    QString logWhy;
    bool logged = false;
    if (!holding)
        logged = writeLogLine(recordLost ? notKeptRow(row) : row, &logWhy);
    const QString priorNote = m_stationRecords->lookupNote();
    emit lotDriverVerdict(judged);
    emit lotDriverSettled(r, verdict, settled.sequence, settled.counted);
    if (holding || lot().holds(logged, kept) || (heldBefore && lot().complete())) {
        // the row waits for its record: written once it is kept, or marked at the abort
        lot().hold(logged ? QString() : row, m_display->barcode(), logFailedBefore, recordLost);
        holdLot(logWhy, recordWhy);
        emit lotDriverJudged();
        return;
    }

    if (!lot().complete()) {
        announce(m_box.lotVerdict(judged.kind()));
        if (!priorNote.isEmpty())
            showAttention(OperatorNotice::Kind::LookupNotMade, priorNote);
        if (!logged)
            reportLogFailure(logFilePath(), QString());
        playSound(SoundCue::UserDisconnect);
        playSound(SoundCue::Configured);
        emit lotDriverJudged();
        return;
    }
    completeLot(priorNote);
    emit lotDriverJudged();
}

void FixtureController::completeLot(const QString &priorNote)
{
    m_channel->stopProbes();
    writeLogLine(QStringLiteral("Lot programming for Lot - ") + lot().id() +
                 QStringLiteral(" of ") + QString::number(lot().quantity()) +
                 QStringLiteral(" drivers Completed."));
    restartPinger();
    lot().end();
    const QString where = lot().logName() + QStringLiteral(".csv") +
                          QStringLiteral("\nin data folder(") + m_dataFolder + QLatin1Char(')');
    // never tell the operator a lot is logged when its log is incomplete
    const OperatorNotice::Kind kind = lot().logFailed() ? OperatorNotice::Kind::LotLogNotWritten
                                      : !lot().warnings()
                                          ? OperatorNotice::Kind::LotComplete
                                          : OperatorNotice::Kind::LotCompleteFailing;
    const QString text =
        kind == OperatorNotice::Kind::LotComplete
            ? OperatorNotice::text(kind, {lot().id(), QString::number(lot().quantity()), where})
            : OperatorNotice::text(kind, {where});
    announce(m_box.show(kind, text, OperatorNotice::color(kind), NotificationBox::SuccessLine));
    if (!priorNote.isEmpty())
        showAttention(OperatorNotice::Kind::LookupNotMade, priorNote);
    emit lotConfigurationDone(true);
    playSound(SoundCue::LotFinished);
    playSound(SoundCue::Ringout);
}

void FixtureController::setPaused(short t)
{
    lot().setPaused(t);
    if (!lot().running())
        return;
    if (t == 1) {
        m_channel->stopProbes();
        announce(m_box.askPause());
    } else if (t == 2) {
        // a verified driver's verdict still waiting is given before the lot ends, here
        // and at the other fixtures
        m_lotRun->abort(this);
        settleWaitingVerdict(QStringLiteral("the lot was aborted before it was answered"));
        if (!lot().running())
            return; // that verdict completed the lot
        // the held driver's line goes in before the lot is closed, if it now can;
        // marked when its record is still not kept
        if (lot().held()) {
            QString line = lot().heldLine();
            if (lot().recordOwed() && m_stationRecords->notKept() > 0)
                line = notKeptRow(line);
            lot().release(writeLogLine(line));
        }
        const QString line = OperatorNotice::text(OperatorNotice::Kind::LotAborted,
                                                  {lot().id(), QString::number(lot().quantity())});
        const bool logged = writeLogLine(line);
        lot().end();
        lot().setPaused(0);
        notify(OperatorNotice::Kind::LotAborted, line);
        setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::LotAborted));
        setNotification(20);
        if (!logged)
            reportLogFailure(logFilePath(), QString());
        emit lotConfigurationDone(false);
        m_channel->startProbes();
    } else if (t == 0) {
        resumeLot();
    }
}

void FixtureController::holdLot(const QString &logWhy, const QString &recordWhy)
{
    m_channel->stopProbes();
    // short enough for the notification box; the whole reason goes to the log
    const OperatorNotice::Kind kind = lot().recordOwed() ? OperatorNotice::Kind::LotHeldRecord
                                                         : OperatorNotice::Kind::LotHeldLine;
    const QString why = lot().recordOwed() ? recordWhy : logWhy;
    const QString text = OperatorNotice::text(
        kind, {lot().heldBarcode(), why.isEmpty() ? QStringLiteral("not written") : why});
    qCWarning(lcController).noquote() << "lot paused: driver" << lot().heldBarcode()
                                      << "not kept; log:" << logWhy << "; records:" << recordWhy;
    notify(kind, text);
    setNotificationColor(OperatorNotice::color(kind));
    setNotification(20);
    playSound(SoundCue::Chord);
    emit lotHeld(text);
}

void FixtureController::resumeLot()
{
    if (lot().held()) {
        // the owed record and line first: the lot goes on only once its last driver is kept
        if (lot().recordOwed() && m_stationRecords->notKept() > 0) {
            lot().holdAgain();
            holdLot(QString(), m_stationRecords->spoolError());
            return;
        }
        QString why;
        if (!writeLogLine(lot().heldLine(), &why)) {
            lot().holdAgain();
            holdLot(why, m_stationRecords->spoolError());
            return;
        }
        lot().release(true);
        if (lot().complete()) {
            // the last driver came while the lot stood: it ends now that everything is kept
            completeLot(QString());
            return;
        }
        notify(OperatorNotice::Kind::RemoveDriver,
               OperatorNotice::text(OperatorNotice::Kind::RemoveDriver));
        setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::RemoveDriver));
        setNotification(0);
    }
    // the question is answered: the box shows again what it showed before
    announce(m_box.pauseAnswered());
    m_channel->startProbes();
    // the other fixtures of the lot go on too
    m_lotRun->resume(this);
    // the driver in the adapter may have been swapped while the watch stood
    // still: read whatever is there now
    const bool between = m_channel->watch().watching() && m_run.idle();
    if (constatus() == 2 && between) {
        qCInfo(lcController) << "lot resumed: the driver in the adapter is read again";
        m_display->clear();
        m_channel->beginRead();
    }
}
