// Connection watch: the pinger carrying out what ConnectionWatch decides,
// probing, status and protocol dispatch.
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
        tellOperator(OperatorNotice::Kind::LogoNotShown, {m_customerLogo.toString(), refusal});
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
    m_serial->openPort(port);
    if (!m_fixture.isEmpty())
        noteAdapter(port);
    if (m_serial->isTaken(port)) {
        // another program holds the port: no probe into it
        setPortConnected(takenPortText(port));
        return;
    }
    setPortConnected(port);
    sendProbe();
    // told once, not on every probe: each telling redraws the window's record
    if (constatus() == 1 && m_readingProgramming != QLatin1String("LOOKING")) {
        m_readingProgramming = QStringLiteral("LOOKING");
        emit m_display->parametersChanged();
    }
}

void NUVGUI::noteAdapter(const QString &port)
{
    const bool present = m_serial->isOpen() && !m_serial->isTaken(port);
    if (m_watch.adapterSeen(present) == ConnectionWatch::Adapter::Unchanged)
        return;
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
    ConnectionWatch::Action a = m_watch.tick(!m_lastKnownPort.isEmpty() || m_manPortSelection);
    if (a.next == ConnectionWatch::Next::Wait)
        return;
    m_pingTimer->stop();
    if (a.next == ConnectionWatch::Next::Search) {
        const int found = m_serial->searchSerialPort();
        const QStringList ports = m_serial->getPorts();
        const QStringList taken = m_serial->takenPorts();
        a = m_watch.searched(found, ports, taken.isEmpty() ? QString() : taken.constFirst());
    }
    follow(a);
    m_pingTimer->start();
}

void NUVGUI::follow(const ConnectionWatch::Action &a)
{
    using Next = ConnectionWatch::Next;
    switch (a.next) {
    case Next::Nothing:
    case Next::Wait:
    case Next::Search:
    case Next::Unwatched:
        break;
    case Next::Probe:
        lookOnPort(m_lastKnownPort);
        break;
    case Next::Lost:
        setConstatus(1);
        m_serial->closePort();
        m_watch.setPorts(m_serial->getPorts());
        lookOnPort(m_lastKnownPort); // which opens the port again
        break;
    case Next::Scan:
        // the watch is already scanning: the fall leaves it so
        changeStatus(1, false);
        m_display->clear();
        lookOnPort(a.port);
        break;
    case Next::NoPort:
        setConstatus(0);
        break;
    case Next::PortTaken:
        // a port is there, but another program holds it: say so
        setPortConnected(takenPortText(a.port));
        setConstatus(1);
        break;
    case Next::ProbeAgain:
        lookOnPort(a.port);
        break;
    case Next::Found:
        if (!a.port.isEmpty()) {
            m_lastKnownPort = a.port;
            m_settings->setSerialPort(m_lastKnownPort);
        }
        setConstatus(1);
        // the next tick probes the port found as a known port: let it come now
        // rather than a whole period later, so a new driver is read sooner
        if (m_pingTimer->isActive()) {
            m_pingTimer->stop();
            QTimer::singleShot(0, this, [this] {
                // unless something else has taken charge of the watch meanwhile
                if (!m_pingTimer->isActive() && m_watch.phase() == ConnectionWatch::Idle &&
                    !(lot().running() && lot().paused() == 1))
                    pinger();
            });
        }
        break;
    case Next::Connect:
    case Next::StillThere:
        setConstatus(2);
        break;
    case Next::AskIdentity:
        if (a.doubted)
            qCInfo(lcController).noquote()
                << "firmware" << ReadCycle::firmwareText(m_msg->response, m_family.crcAware)
                << "answers instead of" << m_cycle.firmware() << "- its barcode is asked";
        m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, QByteArray(),
                           DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                           DriverCommand::PROBETIMEOUTSECONDS);
        setConstatus(2);
        break;
    case Next::ReadAgain:
        // its record is read again in place, and never written again if it
        // has its verdict here
        qCInfo(lcController).noquote() << "barcode" << GroupPayloads::responseText(m_msg->response)
                                       << "still answers - the driver is read again";
        m_display->clear();
        beginRead();
        break;
    case Next::NewDriver:
        qCInfo(lcController).noquote() << a.why << "- the driver there now is read";
        setConstatus(1);
        setConstatus(2);
        break;
    }
}

bool NUVGUI::driverSettled() const
{
    // the watch's probes of a read driver count as settled: they run between reads
    return m_watch.settled() && m_readingProgramming == QLatin1String("READDONE") && m_run.idle();
}

void NUVGUI::setConstatus(short t)
{
    changeStatus(t, true);
}

void NUVGUI::changeStatus(short t, bool watchSettles)
{
    if ((t == 0 || t == 1) && m_gang->holds(m_fixture))
        leavePlace(m_watch.adapterPresent() ? QStringLiteral("the driver stopped answering or was "
                                                             "swapped before its verdict")
                                            : QStringLiteral("the adapter is gone"));
    // below 2 no read is under way any more
    m_watch.setStatus(t);
    emit constatusChanged(t);
    if (t == 0 || t == 1) {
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
        if (watchSettles)
            m_watch.settle();
    }
    if (t >= 2 && !m_watch.readStarted())
        beginRead();
}

void NUVGUI::beginRead()
{
    m_watch.readBegins();
    holdCorrectionsForJudged(false);
    m_cycle.start();
    m_run.doubt();
    qCDebug(lcController) << "update status m_whatshappening";
    sendProbe();
}

ConnectionWatch::Answer NUVGUI::answerOf(const QByteArray &r)
{
    ConnectionWatch::Answer a;
    const quint8 code =
        r.size() > DriverCommand::CODEINDEX ? quint8(r.at(DriverCommand::CODEINDEX)) : 0;
    if (code == DriverCommand::FWRESPONSE) {
        a.kind = ConnectionWatch::Answer::Firmware;
        a.firmware = r.mid(DriverCommand::DATAINDEX);
    } else if (code == DriverCommand::BARCODERESPONSE) {
        a.kind = ConnectionWatch::Answer::Barcode;
        a.barcode = GroupPayloads::responseText(r);
    }
    return a;
}

void NUVGUI::messageSuccess()
{
    // an answer that needed a resend may come from another driver
    const bool afterTimeout = m_msg->attempts() > 1;
    const ConnectionWatch::Action a =
        m_watch.answered(answerOf(m_msg->response), m_run.confirming());
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    if (m_run.confirming()) {
        carryOut(m_run.confirmAnswer(m_msg->response, afterTimeout));
        return;
    }
    if (m_watch.phase() == ConnectionWatch::Reading) {
        if (afterTimeout) {
            qCInfo(lcController) << "an answer came only after a resend: the read starts again";
            restartRead();
            return;
        }
        handleReadAnswer();
    } else if (m_watch.phase() == ConnectionWatch::Programming) {
        const WriteRun::Action a = m_run.acknowledged(m_msg->response, afterTimeout);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            qCDebug(lcController) << "m_confOffsetCurr is: " << m_run.values().offsCurr;
        carryOut(a);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            m_cycle.softStartWritten();
    }
}

void NUVGUI::messageFailure()
{
    const ConnectionWatch::Action a = m_watch.failed();
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    const bool reading = m_watch.phase() == ConnectionWatch::Reading;
    const bool programming = m_watch.phase() == ConnectionWatch::Programming;
    const bool writeFailed = m_run.writeUnanswered(m_msg->command());
    if (writeFailed && reading && m_watch.readStarted()) {
        // a correction went unanswered: whoever is there is read from the start
        qCInfo(lcController) << "a correction went unanswered: the read starts again";
        restartRead();
        return;
    }
    if (writeFailed && programming) {
        // sent again once the driver there proves to be the one read
        const WriteRun::Action again = m_run.resend();
        if (again.next == WriteRun::Next::Send) {
            carryOut(again);
            return;
        }
    }
    setConstatus(1);
    if (programming) {
        // a write failed for good: give up the run and let the watch find the
        // driver again instead of staying deaf
        qCDebug(lcController) << "write failed, connection watch resumes";
        m_run.giveUp();
        m_nfcWaitTimer->stop();
        if (!lot().running())
            m_watch.runEnds();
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
        m_watch.setPorts(m_serial->getPorts());
        m_manPortSelection = true;
    } else {
        m_manPortSelection = false;
        m_lastKnownPort.clear();
    }
    m_pingTimer->start();
}
