// Connection watch: the pinger, probing, status and protocol dispatch.
#include "nuvgui.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "grouppayloads.h"
#include "logcategories.h"
#include "soundcues.h"
#include "soundplayer.h"
#include "tulnuvsettings.h"
#include "tulserial.h"
#include "userdialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>
#include <QTimer>

#include <sys/stat.h>

namespace
{
// Branding files hold a line of text.
constexpr qint64 kMaxBrandingFileBytes = 4096;
// The header shows the logo at this height; a logo that would be wider there
// than kMaxLogoWidth, or a file larger than kMaxLogoFileBytes, is no logo.
constexpr int kHeaderLogoHeight = 95;
constexpr int kMaxLogoWidth = 4096;
constexpr qint64 kMaxLogoFileBytes = 16 * 1024 * 1024;
// Decoding costs 4 bytes a pixel, whatever size it is shown at.
constexpr qint64 kMaxLogoPixels = 1024 * 1024;

// Why the logo cannot be shown, or nothing when it can: an image among the
// resources, or a local image file of a sane size. A network address is never
// fetched.
QString logoRefusal(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty() || scheme == QLatin1String("qrc"))
        return QString(); // resolved among the resources
    if (!url.isLocalFile())
        return QStringLiteral("is not a local file");
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    if (info.size() > kMaxLogoFileBytes)
        return QStringLiteral("is larger than %1 bytes").arg(kMaxLogoFileBytes);
    const QSize size = QImageReader(path).size(); // from the image's header alone
    if (size.isEmpty())
        return QStringLiteral("is not an image");
    if (qint64(size.width()) * size.height() > kMaxLogoPixels)
        return QStringLiteral("is %1 x %2 pixels, more than %3")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxLogoPixels);
    if (qint64(size.width()) * kHeaderLogoHeight > qint64(kMaxLogoWidth) * size.height())
        return QStringLiteral("is too wide for the header");
    return QString();
}

// What the connection lamp names when another program holds the port.
QString takenPortText(const QString &port)
{
    return port + QStringLiteral(" in use by another program");
}
} // namespace

QString NUVGUI::brandingLine(const QString &fileName)
{
    // a branding file is a line of text: a FIFO, a folder, a device or a huge
    // file is never read, so start-up neither hangs nor fills the memory
    QString refusal;
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        refusal = QStringLiteral("%1 is not a regular file").arg(fileName);
    else if (info.size() > kMaxBrandingFileBytes)
        refusal =
            QStringLiteral("%1 is larger than %2 bytes").arg(fileName).arg(kMaxBrandingFileBytes);
    QFile file(fileName);
    QByteArray head;
    if (refusal.isEmpty()) {
        if (!file.open(QIODevice::ReadWrite)) {
            refusal = file.errorString();
        } else {
            // it may have been replaced since it was looked at
            struct stat st;
            if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode))
                refusal = QStringLiteral("%1 is not a regular file").arg(fileName);
            else if ((head = file.read(kMaxBrandingFileBytes + 1)).size() > kMaxBrandingFileBytes)
                refusal = QStringLiteral("%1 is larger than %2 bytes")
                              .arg(fileName)
                              .arg(kMaxBrandingFileBytes);
            file.close();
        }
    }
    if (!refusal.isEmpty()) {
        qCWarning(lcController).noquote()
            << "branding file not read:" << refusal << "- the default applies";
        UserDialogs::instance()->messageBox(QMessageBox::Information, QStringLiteral("error"),
                                            refusal, QString(), QMessageBox::Ok);
        return QString();
    }
    QTextStream in(head);
    return in.readLine();
}

void NUVGUI::readBranding()
{
    const QString line = brandingLine(QStringLiteral("./CustomerLogo.txt"));
    if (!line.isEmpty())
        m_customerLogo = QUrl(line);
    qCDebug(lcController) << "m_customerLogo is " << m_customerLogo;
    if (!m_customerLogo.toString().contains(QLatin1String(".png")))
        m_customerLogo = QUrl(QStringLiteral("NUVLogoNew.png"));
    const QString refusal = logoRefusal(m_customerLogo);
    if (!refusal.isEmpty()) {
        qCWarning(lcController).noquote() << "customer logo" << m_customerLogo.toString() << refusal
                                          << "- the default logo is shown";
        tellOperator(QStringLiteral("red"), QStringLiteral("Customer logo NOT shown: %1 %2")
                                                .arg(m_customerLogo.toString(), refusal));
        m_customerLogo = QUrl(QStringLiteral("NUVLogoNew.png"));
    }
}

void NUVGUI::readCustomerColor()
{
    QString color = brandingLine(QStringLiteral("./CustomerColors.txt")).trimmed();
    if (color.isEmpty())
        color = QStringLiteral("#af1e23");
    m_customerColor = color;
    qCDebug(lcController) << "m_customerColor is " << m_customerColor;
    if (!m_customerColor.contains(QLatin1Char('#'))) {
        m_customerColor.prepend(QLatin1Char('#'));
        qCDebug(lcController) << "m_customerColor is " << m_customerColor;
    }
}

void NUVGUI::playSound(const QString &file)
{
    SoundPlayer::instance()->play(file);
}

void NUVGUI::sendProbe()
{
    m_msg->sendMessage(DriverCommand::READFW, DriverCommand::FWRESPONSE, QByteArray(),
                       DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                       DriverCommand::PROBETIMEOUTSECONDS);
}

void NUVGUI::lookOnPort(const QString &port)
{
    ++m_pingCount;
    m_serial->openPort(port);
    if (!m_fixture.isEmpty())
        noteAdapter(port);
    if (m_serial->isTaken(port)) {
        // another program holds the port: no probe into it
        setPortConnected(takenPortText(port));
        return;
    }
    setPortConnected(port);
    m_identityProbe = false;
    sendProbe();
    // told once, not on every probe: each telling redraws the window's record
    if (m_constatus == 1 && m_readingProgramming != QLatin1String("LOOKING")) {
        m_readingProgramming = QStringLiteral("LOOKING");
        emit m_display->parametersChanged();
    }
}

void NUVGUI::noteAdapter(const QString &port)
{
    const bool present = m_serial->isOpen() && !m_serial->isTaken(port);
    if (present == m_adapterPresent)
        return;
    m_adapterPresent = present;
    QString why;
    if (!present) {
        why = m_serial->isTaken(port) ? QStringLiteral("in use by another program")
                                      : m_serial->openFailure(port);
        if (why.isEmpty())
            why = QStringLiteral("cannot be opened");
        qCWarning(lcController).noquote() << "fixture" << port << "gone:" << why;
        if (m_gang->holds(m_fixture))
            leavePlace(QStringLiteral("the adapter is gone: ") + why);
    } else {
        qCInfo(lcController).noquote() << "fixture" << port << "back";
    }
    emit adapterPresenceChanged(present, why);
}

void NUVGUI::pinger()
{
    if (verdictWaiting())
        return; // the verified driver stays as it is until its verdict is given
    if ((m_whatshappening == Programming || m_whatshappening == Reading) && m_readStarted)
        return;
    m_pingTimer->stop();

    if (!m_lastKnownPort.isEmpty() || m_manPortSelection) {
        if (m_pingCount > m_pingerExhaustion) {
            setConstatus(1);
            m_whatshappening = Idle;
            m_serial->closePort();
            m_ports = m_serial->getPorts();
            lookOnPort(m_lastKnownPort);
        } else {
            m_whatshappening = Probing;
            lookOnPort(m_lastKnownPort);
        }
    } else {
        bool scan = true;
        if (m_portsLeft <= 0) {
            m_portsLeft = m_serial->searchSerialPort();
            m_ports = m_serial->getPorts();
            scan = m_portsLeft > 0;
            // "no programmer" only when none is found: never shown for the
            // moment of a search that finds one, which the window would draw
            if (!scan && !m_serial->takenPorts().isEmpty()) {
                // a port is there, but another program holds it: say so
                setPortConnected(takenPortText(m_serial->takenPorts().constFirst()));
                setConstatus(1);
            } else if (!scan) {
                setConstatus(0);
            }
        }
        if (scan && m_portsLeft <= m_ports.size()) {
            setConstatus(1);
            m_display->clear();
            m_whatshappening = Scanning;
            --m_portsLeft;
            lookOnPort(m_ports.at(m_portsLeft));
        } else if (scan) {
            // the list shrank under us: search again on the next tick
            m_portsLeft = 0;
        }
    }
    m_pingTimer->start();
}

bool NUVGUI::driverSettled() const
{
    // the watch's probes of a read driver count as settled: they run between reads
    return m_constatus == 2 && m_readingProgramming == QLatin1String("READDONE") &&
           (m_whatshappening == Idle || m_whatshappening == Probing) && m_run.idle();
}

void NUVGUI::setConstatus(short t)
{
    if ((t == 0 || t == 1) && m_gang->holds(m_fixture))
        leavePlace(m_adapterPresent ? QStringLiteral("the driver stopped answering or was "
                                                     "swapped before its verdict")
                                    : QStringLiteral("the adapter is gone"));
    m_constatus = t;
    emit constatusChanged(t);
    if (t == 0 || t == 1) {
        m_readStarted = false;
        // a read or a verification cut short by the lost driver is over: the
        // next driver starts afresh and is never judged against this one
        m_run.driverLost();
        // the driver judged here is remembered: only its barcode read again tells
        m_cycle.start();
        m_cycle.cancelCorrection();
        m_display->clear();
        if (m_run.verdictDue() && !lot().running())
            reportUnverified(); // never left saying "Programming Connected Driver"
        if (lot().running() && lot().paused() <= 0) {
            if (m_nextDriverPrompted)
                return;
            promptNextDriver();
            playSound(SoundCue::Chord);
            return;
        }
        m_whatshappening = Idle;
    }
    if (t >= 2 && !m_readStarted) {
        beginRead();
        m_readStarted = true;
    }
}

void NUVGUI::beginRead()
{
    m_whatshappening = Reading;
    holdCorrectionsForJudged(false);
    m_firmwareDoubted = false;
    m_cycle.start();
    m_run.doubt();
    qCDebug(lcController) << "update status m_whatshappening";
    sendProbe();
}

void NUVGUI::probeAnswered()
{
    if (m_constatus != 2 || !m_readStarted) {
        setConstatus(2);
        return;
    }
    // A driver read and still answering: a swap faster than the watch gives
    // up on it, or a probe lost on the way, shows only in who answers now.
    const QByteArray r = m_msg->response;
    const quint8 code =
        r.size() > DriverCommand::CODEINDEX ? quint8(r.at(DriverCommand::CODEINDEX)) : 0;
    QString changed;
    if (code == DriverCommand::FWRESPONSE) {
        // as it came: whatever the framing, another firmware answers otherwise; or
        // the answer was damaged on the way, which only the barcode tells apart
        if (r.mid(DriverCommand::DATAINDEX) != m_cycle.firmwareAnswer() && !m_firmwareDoubted) {
            qCInfo(lcController).noquote()
                << "firmware" << ReadCycle::firmwareText(r, m_family.crcAware)
                << "answers instead of" << m_cycle.firmware() << "- its barcode is asked";
            m_firmwareDoubted = true;
        }
    } else if (code == DriverCommand::BARCODERESPONSE && m_identityProbe) {
        const QString barcode = GroupPayloads::responseText(r);
        if (barcode != m_cycle.barcode())
            changed =
                QStringLiteral("barcode %1 answers instead of %2").arg(barcode, m_cycle.barcode());
        else if (m_firmwareDoubted) {
            // the same driver after a damaged answer: its record is read again in
            // place, and never written again if it has its verdict here
            m_identityProbe = false;
            qCInfo(lcController).noquote()
                << "barcode" << barcode << "still answers - the driver is read again";
            m_display->clear();
            m_readStarted = true;
            beginRead();
            return;
        }
    }
    m_identityProbe = false;
    if (!changed.isEmpty()) {
        qCInfo(lcController).noquote() << changed << "- the driver there now is read";
        m_firmwareDoubted = false;
        setConstatus(1);
        setConstatus(2);
        return;
    }
    if (code == DriverCommand::FWRESPONSE) {
        // the same firmware says little in a lot of one model: the barcode decides
        m_identityProbe = true;
        m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, QByteArray(),
                           DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                           DriverCommand::PROBETIMEOUTSECONDS);
    }
    setConstatus(2);
}

void NUVGUI::messageSuccess()
{
    m_pingCount = 0;
    // an answer that needed a resend may come from another driver
    const bool afterTimeout = m_msg->attempts() > 1;
    if (m_run.confirming()) {
        carryOut(m_run.confirmAnswer(m_msg->response, afterTimeout));
        return;
    }
    switch (m_whatshappening) {
    case Idle:
    case Probing:
        probeAnswered();
        break;
    case Scanning:
        if (m_portsLeft >= 0 && m_portsLeft < m_ports.size()) {
            m_lastKnownPort = m_ports.at(m_portsLeft);
            m_settings->setSerialPort(m_lastKnownPort);
        }
        setConstatus(1);
        m_whatshappening = Idle;
        // the next tick probes the port found as a known port: let it come now
        // rather than a whole period later, so a new driver is read sooner
        if (m_pingTimer->isActive()) {
            m_pingTimer->stop();
            QTimer::singleShot(0, this, [this] {
                // unless something else has taken charge of the watch meanwhile
                if (!m_pingTimer->isActive() && m_whatshappening == Idle &&
                    !(lot().running() && lot().paused() == 1))
                    pinger();
            });
        }
        break;
    case Reading:
        if (afterTimeout) {
            qCInfo(lcController) << "an answer came only after a resend: the read starts again";
            restartRead();
            break;
        }
        handleReadAnswer();
        break;
    case Programming: {
        const WriteRun::Action a = m_run.acknowledged(m_msg->response, afterTimeout);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            qCDebug(lcController) << "m_confOffsetCurr is: " << m_run.values().offsCurr;
        carryOut(a);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            m_cycle.softStartWritten();
        break;
    }
    }
}

void NUVGUI::messageFailure()
{
    if (m_whatshappening == Scanning && m_portsLeft >= 0 && m_portsLeft < m_ports.size()) {
        lookOnPort(m_ports.at(m_portsLeft));
        return;
    }
    if ((m_whatshappening == Idle || m_whatshappening == Probing) && m_constatus == 2 &&
        m_readStarted) {
        // one probe lost is no driver lost: the watch's count of unanswered
        // probes decides, or a good driver would be read and written again
        m_identityProbe = false;
        return;
    }
    const bool writeFailed = m_run.writeUnanswered(m_msg->command());
    if (writeFailed && m_whatshappening == Reading && m_readStarted) {
        // a correction went unanswered: whoever is there is read from the start
        qCInfo(lcController) << "a correction went unanswered: the read starts again";
        restartRead();
        return;
    }
    if (writeFailed && m_whatshappening == Programming) {
        // sent again once the driver there proves to be the one read
        const WriteRun::Action again = m_run.resend();
        if (again.next == WriteRun::Next::Send) {
            carryOut(again);
            return;
        }
    }
    const bool wasProgramming = m_whatshappening == Programming;
    setConstatus(1);
    if (wasProgramming) {
        // a write failed for good: give up the run and let the watch find the
        // driver again instead of staying deaf
        qCDebug(lcController) << "write failed, connection watch resumes";
        m_run.giveUp();
        m_nfcWaitTimer->stop();
        if (!lot().running())
            m_whatshappening = Idle;
        restartPinger();
    }
}

void NUVGUI::restartPinger()
{
    // while the operator is asked whether to abort the lot, no driver is watched
    if (lot().running() && lot().paused() == 1)
        return;
    m_pingTimer->setInterval(m_pingTimerValue);
    m_pingTimer->start();
}

void NUVGUI::setManPortSelection(bool on)
{
    m_pingTimer->stop();
    if (on) {
        m_serial->closePort();
        m_ports = m_serial->getPorts();
        m_manPortSelection = true;
    } else {
        m_manPortSelection = false;
        m_lastKnownPort.clear();
    }
    m_pingTimer->start();
}
