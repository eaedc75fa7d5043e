// Lot programming: one stored configuration into every driver of a lot, and
// the handover of a lot to a satellite station.
#include "nuvgui.h"

#include "filesaver.h"
#include "logcategories.h"

#include "drivermessage.h"
#include "driverparameters.h"
#include "productionlog.h"
#include "soundcues.h"
#include "tulserial.h"
#include "userdialogs.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSerialPort>
#include <QTimer>
#include <QUdpSocket>

namespace
{
constexpr quint16 SatellitePort = 45454;

QByteArray satelliteJson(QJsonObject jo, const QString &id, short qty)
{
    jo.insert(QStringLiteral("LotID"), id);
    jo.insert(QStringLiteral("Quantity"), QString::number(qty));
    return QJsonDocument(jo).toJson(QJsonDocument::Indented);
}
} // namespace

void NUVGUI::configLot(QJsonObject jo, QString id, short qty, short sl)
{
    m_gang->clear();
    m_duplicateBarcodeFlag = false;
    if (qty <= 0)
        return;

    if (sl == 0) {
        m_watch.judged().forget();
        lot().open(id, QDateTime::currentDateTime());
        // no driver is programmed for a lot whose log cannot even be created
        // another station on this data folder may have started a lot of this name this second
        QString name = lot().logName();
        QString why;
        const bool created = ProductionLog::createLog(
            m_dataFolder, name,
            QStringLiteral("Lot configuration for Lot - ") + id + QStringLiteral(" of ") +
                QString::number(qty) + QStringLiteral(" drivers started."),
            &why);
        const QString path = ProductionLog::filePath(m_dataFolder, name);
        if (created)
            lot().setLogName(name);
        if (!created) {
            qCWarning(lcController).noquote() << "lot not started, log not created:" << path << why;
            tellOperator(QStringLiteral("red"),
                         QStringLiteral("Lot - %1 not started: its production log could not be "
                                        "written: %2\n%3")
                             .arg(id, path, why));
            emit invalidStockConfigValues();
            return;
        }
        setLotID(id);
        setLotQty(qty);
        setLotQtyDone(0);
        writeLogLine(lot().logName(), ProductionLog::header());
        lot().start(jo);
        m_nextDriverPrompted = false;
        m_stationRecords->refreshMetrics();
        emit lotStarted();
        // a fixture of several may have no driver yet: it waits for one, as the others do
        if (m_fixture.isEmpty() || driverSettled())
            configDriver(jo);
        else if (constatus() == 1)
            promptNextDriver(); // a driver being read now is programmed when its read ends
        if (lot().logFailed())  // still shown once programming has announced itself
            reportLogFailure(logFilePath(), QString());
        return;
    }
    satelliteHandover(jo, id, qty, sl);
}

void NUVGUI::satelliteHandover(const QJsonObject &jo, const QString &id, short qty, short sl)
{
    if (sl == 1) {
        const QByteArray json = satelliteJson(jo, id, qty);
        const qint64 sent =
            m_udpSocket->writeDatagram(json, QHostAddress::Broadcast, SatellitePort);
        if (sent != json.size())
            qCDebug(lcController) << "satellite datagram not sent:" << m_udpSocket->errorString();
        emit invalidStockConfigValues();
        return;
    }
    if (sl != 2)
        return;
    const QString folder = UserDialogs::instance()->existingDirectory(
        QStringLiteral("Select USB Drive To Write Satellite Config"), QDir::currentPath());
    if (folder.isEmpty()) {
        emit invalidStockConfigValues();
        return;
    }
    const QString dir = folder + QStringLiteral("/NUVConfig");
    QDir().mkpath(dir);
    // the satellite reads this file: write it whole or not at all
    const QString path = dir + QStringLiteral("/.ecfg");
    QString why;
    if (FileSaver::save(path, satelliteJson(jo, id, qty), &why) == FileSaver::Result::Failed)
        reportSaveFailure(QStringLiteral("Satellite file"), path, why);
    emit invalidStockConfigValues();
}

void NUVGUI::joinGang(GangLot *gang, const QString &port)
{
    m_gang = gang ? gang : &m_ownLot;
    m_fixture = port;
    // this fixture's adapter alone, never a scan of the others'
    m_manPortSelection = !port.isEmpty();
    m_lastKnownPort = port;
    if (!port.isEmpty())
        connect(m_serial, &TULSerial::serialError, this, &NUVGUI::adapterLost,
                Qt::UniqueConnection);
}

void NUVGUI::adapterLost(int error)
{
    if (error != QSerialPort::ResourceError || m_fixture.isEmpty())
        return;
    // the adapter went with its driver: said at once, not after the run's resends
    if (m_watch.adapterSeen(false) == ConnectionWatch::Adapter::Gone) {
        const QString why = QStringLiteral("the adapter's port was lost");
        qCWarning(lcController).noquote() << "fixture" << m_fixture << "gone:" << why;
        emit adapterPresenceChanged(false, why);
    }
    m_msg->cancel();
    m_run.giveUp();
    m_nfcWaitTimer->stop();
    m_watch.runEnds();
    setConstatus(0);
    restartPinger();
}

void NUVGUI::joinLot()
{
    if (!lot().running())
        return;
    m_duplicateBarcodeFlag = false;
    m_nextDriverPrompted = false;
    m_watch.judged().forget();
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

QString NUVGUI::notKeptRow(const QString &rows)
{
    // each row's last field, its verdict, says the record is missing
    QStringList lines = rows.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l += QStringLiteral(" (record NOT kept)");
    return lines.join(QLatin1Char('\n'));
}

void NUVGUI::lotCountChanged()
{
    emit lotQtyDoneChanged();
}

void NUVGUI::lotResumedElsewhere()
{
    if (!lot().running() || lot().paused() != 0)
        return;
    restartPinger();
    // only a driver that waited for the lot: a driver already judged here stays as it is
    if (m_waitsForResume && driverSettled())
        configDriver(lot().config());
}

void NUVGUI::lotEndedElsewhere(bool completed, const QString &text, const QString &color)
{
    setReportFile(text);
    setNotificationColor(color);
    setNotification(completed ? 0 : 20);
    emit lotQtyDoneChanged();
    emit lotConfigurationDone(completed);
}

void NUVGUI::shareRecordsOf(NUVGUI *lead)
{
    if (lead && lead != this)
        m_stationRecords->shareQueueOf(lead->m_stationRecords);
}

void NUVGUI::promptNextDriver()
{
    setReportFile(QStringLiteral("Please connect the next driver in lot to be Programmed..."));
    setNotificationColor(QStringLiteral("orange"));
    setNotification(20);
    m_nextDriverPrompted = true;
}

void NUVGUI::leavePlace(const QString &why)
{
    // entered at its verification; before, the barcode read
    QString barcode = m_gang->barcode(m_fixture);
    if (barcode.isEmpty())
        barcode = m_display->barcode();
    if (!m_gang->release(m_fixture))
        return;
    qCInfo(lcController).noquote() << "lot driver" << barcode << "without a verdict:" << why;
    emit lotDriverUnfinished(barcode, why);
}

void NUVGUI::removeDriver()
{
    const QString priorCheck = settlePriorCheck();
    if (!lot().running()) {
        // aborted while the records were asked: the driver is told of, not logged
        leavePlace(QStringLiteral("the lot ended before its verdict was logged"));
        return;
    }
    const quint64 r = verifyProgramming();
    // from now on this driver, read again at this fixture, is not written again
    m_watch.judged().judged(m_display->barcode());
    // the log and the record say when the records could not be asked
    QString verdict = ProductionLog::verdict(r);
    if (priorCheck == QLatin1String("declined"))
        verdict = QStringLiteral("Fail: (10), Duplicate check not made");
    else if (priorCheck == QLatin1String("skipped"))
        verdict += QStringLiteral(" (duplicate check skipped)");
    m_lastVerdict = verdict;
    const GangLot::Settled settled = m_gang->settle(m_fixture, r);
    if (settled.counted)
        emit lotQtyDoneChanged();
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
        logged = writeLogLine(lot().logName(), recordLost ? notKeptRow(row) : row, &logWhy);
    const QString priorNote = m_stationRecords->lookupNote();
    emit lotDriverSettled(r, verdict, settled.sequence, settled.counted);
    if (holding || lot().holds(logged, kept) || (heldBefore && lot().complete())) {
        // the row waits for its record: written once it is kept, or marked at the abort
        lot().hold(logged ? QString() : row, m_display->barcode(), logFailedBefore, recordLost);
        holdLot(logWhy, recordWhy);
        return;
    }

    if (!lot().complete()) {
        const QString remove =
            QStringLiteral("Please remove driver and wait for prompt to connect the next driver.");
        QString text;
        QString color;
        short note = 20;
        if (r == 0) {
            text = QStringLiteral("Programming Complete. \n") + remove;
            color = QStringLiteral("green");
            note = 0;
        } else if (r == 1) {
            text = QStringLiteral("Warning, driver was programmed but no barcode was found.  \n") +
                   remove;
            color = QStringLiteral("yellow");
        } else if (r == 2 && m_duplicateCheckDeclined) {
            text = QStringLiteral("Driver was programmed but NOT passed: the duplicate check "
                                  "could not be made. \n") +
                   remove;
            color = QStringLiteral("red");
        } else if (r == 2) {
            text = QStringLiteral(
                       "Warning, driver was programmed but a duplicate barcode was found. \n") +
                   remove;
            color = QStringLiteral("yellow");
        } else {
            text = QStringLiteral("Programming Error, read check failed!! \n") + remove;
            color = QStringLiteral("red");
        }
        setReportFile(text);
        setNotificationColor(color);
        setNotification(note);
        if (!priorNote.isEmpty())
            showAttention(priorNote, QStringLiteral("red"));
        if (!logged)
            reportLogFailure(logFilePath(), QString());
        playSound(SoundCue::UserDisconnect);
        playSound(SoundCue::Configured);
        return;
    }
    completeLot(priorNote);
}

void NUVGUI::completeLot(const QString &priorNote)
{
    m_pingTimer->stop();
    writeLogLine(lot().logName(), QStringLiteral("Lot programming for Lot - ") + lot().id() +
                                      QStringLiteral(" of ") + QString::number(lot().quantity()) +
                                      QStringLiteral(" drivers Completed."));
    restartPinger();
    lot().end();
    const QString where = lot().logName() + QStringLiteral(".csv") +
                          QStringLiteral("\nin data folder(") + m_dataFolder + QLatin1Char(')');
    if (lot().logFailed()) {
        // never tell the operator a lot is logged when its log is incomplete
        m_reportFile = QStringLiteral("Programming error!! The production log could not be "
                                      "written, see log - ") +
                       where;
        m_notificationColor = QStringLiteral("red");
    } else if (!lot().warnings()) {
        m_reportFile = QStringLiteral("Programming of lot - ") + lot().id() +
                       QStringLiteral(" of quantity ") + QString::number(lot().quantity()) +
                       QStringLiteral(" is complete!!\n See log - ") + where;
        m_notificationColor = QStringLiteral("transparent");
    } else {
        m_reportFile = QStringLiteral("Programming error!! Lot completed with warnings or "
                                      "failures, see log - ") +
                       where;
        m_notificationColor = QStringLiteral("red");
    }
    setReportFile(m_reportFile);
    emit notificationColorChanged(m_notificationColor);
    emit notificationChanged(0);
    if (!priorNote.isEmpty())
        showAttention(priorNote, QStringLiteral("red"));
    emit lotConfigurationDone(true);
    playSound(SoundCue::LotFinished);
    playSound(SoundCue::Ringout);
}

void NUVGUI::setPaused(short t)
{
    lot().setPaused(t);
    if (!lot().running())
        return;
    if (t == 1) {
        m_pingTimer->stop();
        if (!m_reportFile.startsWith(QLatin1String("Do you really want to Abort"))) {
            m_notePausedOver = m_reportFile;
            m_noteColorPausedOver = m_notificationColor;
            m_noteBeforePause = m_notification;
        }
        setNotificationColor(QStringLiteral("orange"));
        setReportFile(QStringLiteral("Do you really want to Abort Lot programming??\nTo Abort, "
                                     "press Abort Lot Programming.\nTo Continue, press Start Lot "
                                     "Programming."));
        emit notificationChanged(20);
    } else if (t == 2) {
        // the held driver's line goes in before the lot is closed, if it now can;
        // marked when its record is still not kept
        if (lot().held()) {
            QString line = lot().heldLine();
            if (lot().recordOwed() && m_stationRecords->notKept() > 0)
                line = notKeptRow(line);
            lot().release(writeLogLine(lot().logName(), line));
        }
        const QString line = QStringLiteral("Lot programming for Lot - ") + lot().id() +
                             QStringLiteral(" of ") + QString::number(lot().quantity()) +
                             QStringLiteral(" drivers Aborted!!");
        const bool logged = writeLogLine(lot().logName(), line);
        lot().end();
        lot().setPaused(0);
        setReportFile(line);
        setNotificationColor(QStringLiteral("transparent"));
        emit notificationChanged(20);
        if (!logged)
            reportLogFailure(logFilePath(), QString());
        emit lotConfigurationDone(false);
        m_pingTimer->start();
    } else if (t == 0) {
        resumeLot();
    }
}

void NUVGUI::holdLot(const QString &logWhy, const QString &recordWhy)
{
    m_pingTimer->stop();
    // short enough for the notification box; the whole reason goes to the log
    const QString text =
        lot().recordOwed()
            ? QStringLiteral("Lot paused!! The record of driver %1 cannot be kept, neither in "
                             "the store nor in the spool (%2).\nFree space in the data folder, "
                             "then press Start Lot Programming.")
                  .arg(lot().heldBarcode(),
                       recordWhy.isEmpty() ? QStringLiteral("not written") : recordWhy)
            : QStringLiteral("Lot paused!! Neither the log line nor the record of driver %1 can "
                             "be written (%2).\nFree space in the data folder, then press Start "
                             "Lot Programming.")
                  .arg(lot().heldBarcode(),
                       logWhy.isEmpty() ? QStringLiteral("not written") : logWhy);
    qCWarning(lcController).noquote() << "lot paused: driver" << lot().heldBarcode()
                                      << "not kept; log:" << logWhy << "; records:" << recordWhy;
    setReportFile(text);
    setNotificationColor(QStringLiteral("red"));
    setNotification(20);
    playSound(SoundCue::Chord);
    emit lotHeld(text);
}

void NUVGUI::resumeLot()
{
    if (lot().held()) {
        // the owed record and line first: the lot goes on only once its last driver is kept
        if (lot().recordOwed() && m_stationRecords->notKept() > 0) {
            lot().holdAgain();
            holdLot(QString(), m_stationRecords->spoolError());
            return;
        }
        QString why;
        if (!writeLogLine(lot().logName(), lot().heldLine(), &why)) {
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
        setReportFile(
            QStringLiteral("Please remove driver and wait for prompt to connect the next driver."));
        setNotificationColor(QStringLiteral("green"));
        setNotification(0);
    }
    // the question is answered: the box shows again what it showed before
    if (m_reportFile.startsWith(QLatin1String("Do you really want to Abort"))) {
        setReportFile(m_notePausedOver);
        setNotificationColor(m_noteColorPausedOver);
        setNotification(m_noteBeforePause);
    }
    m_pingTimer->start();
    // the other fixtures of the lot go on too
    emit lotResumed();
    // the driver in the adapter may have been swapped while the watch stood
    // still: read whatever is there now
    const bool between = m_watch.watching() && m_run.idle();
    if (constatus() == 2 && between) {
        qCInfo(lcController) << "lot resumed: the driver in the adapter is read again";
        m_display->clear();
        beginRead();
    }
}
