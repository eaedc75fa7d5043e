// What every command shares, and the commands that only look: ports and read.
#include "nuvctlrunner.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "drivervalues.h"
#include "fixturegang.h"
#include "headlessdialogs.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "tulprinter.h"
#include "tulserial.h"

#include <QFileInfo>
#include <QJsonArray>

// The options are copied, so the port rewriting below changes only this runner's view and must
// come before the catalog is limited to those ports.
NuvctlRunner::NuvctlRunner(const NuvctlOptions &options, NuvctlOutput *out,
                           HeadlessDialogs *dialogs, QObject *parent)
    : QObject(parent), m_options(options), m_out(out), m_dialogs(dialogs)
{
    m_driverWait.setSingleShot(true);
    m_budget.setSingleShot(true);
    m_lotIdle.setSingleShot(true);
    // Only the driver wait has its handler here; the other two timers are single-shot like it.
    connect(&m_driverWait, &QTimer::timeout, this, &NuvctlRunner::driverWaitOver);
    // an adapter named by its USB serial number is looked up again at every
    // open, whatever port it has got since; an upgrade opens its port once
    for (QString &port : m_options.ports) {
        // Only an upgrade swaps a usb: name for its current device path, and only when one is
        // found; otherwise the name stays and is resolved again at each open.
        if (SerialPortCatalog::isUsbName(port) &&
            m_options.command == NuvctlOptions::Command::Upgrade) {
            const QString found = SerialPortCatalog::devicePath(port);
            if (!found.isEmpty())
                port = found;
        }
    }
    // With several --port values the first becomes the single port, so code that looks at one port
    // sees the lead fixture.
    if (!m_options.ports.isEmpty())
        m_options.port = m_options.ports.constFirst();
    if (!m_options.port.isEmpty()) {
        // only the ports named, never the machine's others
        SerialPortCatalog::setSystemPortsIncluded(false);
        // The catalog then offers the whole --port list for a lot, or the one port otherwise.
        SerialPortCatalog::setExtraPorts(m_options.ports.isEmpty() ? QStringList{m_options.port}
                                                                   : m_options.ports);
    }
}

// Timers stop first so that none fires during teardown. The pending message is cancelled before
// its serial port closes, and the gang goes before the controller it shares a lot with.
NuvctlRunner::~NuvctlRunner()
{
    m_driverWait.stop();
    m_budget.stop();
    m_lotIdle.stop();
    if (m_msg)
        m_msg->cancel();
    if (m_serial)
        m_serial->closePort();
    // the controllers close their ports and save as they go; the fixtures
    // that share the lead's lot and records first
    m_gang.reset();
    m_gui.reset();
}

void NuvctlRunner::start()
{
    // The command runs on the first turn of the event loop, so start returns before anything is
    // printed or finished is emitted.
    QTimer::singleShot(0, this, [this] {
        switch (m_options.command) {
        case NuvctlOptions::Command::Ports:
            runPorts();
            break;
        case NuvctlOptions::Command::Read:
            runRead();
            break;
        case NuvctlOptions::Command::Program:
            runProgram();
            break;
        case NuvctlOptions::Command::Lot:
            runLot();
            break;
        case NuvctlOptions::Command::Upgrade:
            runUpgrade();
            break;
        // History reaching the runner is treated as a usage error, like no command at all.
        case NuvctlOptions::Command::History: // answered before any runner
        case NuvctlOptions::Command::None:
            fail(NuvctlExit::Usage, QStringLiteral("no command given"));
            break;
        }
    });
}

void NuvctlRunner::interrupt(int code)
{
    // the fixtures are already ending their writes: the abort under way ends the run
    if (m_aborting)
        return;
    // A running lot is aborted so its fixtures can end their writes; anything else ends at once
    // with the given code.
    if (m_gui && m_gui->lotRunning())
        abortLot(code, QStringLiteral("interrupted"));
    else
        fail(code, QStringLiteral("interrupted"));
}

// Names are kept as given (a usb: name stays a usb: name). A bare device name is checked under
// /dev ("ttyUSB0" as "/dev/ttyUSB0"), and a name with no device path is dropped.
QStringList NuvctlRunner::existingPorts(const QStringList &ports)
{
    QStringList out;
    for (const QString &p : ports) {
        // a usb: name is there while an adapter with its serial number is
        const QString device = SerialPortCatalog::devicePath(p);
        const QString path =
            device.contains(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
        if (!device.isEmpty() && QFileInfo::exists(path))
            out << p;
    }
    return out;
}

// The controller is made on first use and wired once. With --dry-run or --no-correct it holds the
// family rules' corrections instead of writing them.
NUVGUI *NuvctlRunner::controller()
{
    if (!m_gui) {
        m_gui.reset(new NUVGUI);
        NUVGUI *g = m_gui.data();
        // what the family rules correct is noted, never written
        if (m_options.dryRun || m_options.noCorrect)
            g->holdCorrections(true);
        connect(g, &NUVGUI::constatusChanged, this, [this](short status) {
            // a driver gone while it was programmed or checked is lost for this run
            if (status < 2 && m_sawProgramming)
                fail(NuvctlExit::NoDriver,
                     QStringLiteral("the driver stopped answering before it was verified"));
            checkPortsTaken();
        });
        connect(g, &NUVGUI::portConnectedChanged, this, &NuvctlRunner::checkPortsTaken);
        connect(g, &NUVGUI::driverReadDone, this, &NuvctlRunner::driverReadDone);
        connect(g, &NUVGUI::driverIdentityLost, this, [this](const QString &why) {
            // A change of identity before programming is ignored here; after it the run ends as
            // NoDriver.
            if (m_sawProgramming)
                fail(NuvctlExit::NoDriver,
                     QStringLiteral("the driver answering is not the one read: %1").arg(why));
        });
        connect(g, &NUVGUI::programmingVerified, this, &NuvctlRunner::programmingVerified);
        connect(m_gui.data(), &NUVGUI::firmwareUpgradeRunning, this,
                &NuvctlRunner::firmwareUpgradeRunning);
    }
    return m_gui.data();
}

// The order matters: no existing port gives NoAdapter, then a named port that can never open gives
// PortUnusable, and only after that is the continuation stored and the controller made. A timeout
// of 0 or less starts no timer, so the wait has no end.
void NuvctlRunner::whenDriverRead(const std::function<void()> &next)
{
    if (existingPorts(SerialPortCatalog::availablePorts()).isEmpty()) {
        fail(NuvctlExit::NoAdapter, m_options.port.isEmpty()
                                        ? QStringLiteral("no serial port found")
                                        : QStringLiteral("no serial port %1").arg(m_options.port));
        return;
    }
    if (refuseUnusablePorts(portsGiven()))
        return;
    m_next = next;
    controller();
    m_out->progress(QStringLiteral("waiting for a driver..."));
    const int timeout = m_options.driverTimeoutMs();
    if (timeout > 0)
        m_driverWait.start(timeout);
}

// The continuation is copied and cleared before it runs, so a second read-done signal does nothing
// and the continuation may store a new one itself.
void NuvctlRunner::driverReadDone()
{
    if (m_finished || !m_next)
        return;
    m_driverWait.stop();
    const std::function<void()> next = m_next;
    m_next = nullptr;
    next();
}

// The run ends only when no existing port is left to wait on. With three ports, two taken and one
// free, it keeps waiting; with two taken and one that never opens, all three count, and since one
// cannot open, PortUnusable is reported rather than PortTaken.
void NuvctlRunner::checkPortsTaken()
{
    if (m_finished || !m_next)
        return;
    // a port another program holds, or one that is no serial port, does not
    // come right by waiting: said at once
    const TULSerial *link = m_gui->serialLink();
    const QStringList allowed = existingPorts(SerialPortCatalog::availablePorts());
    QStringList taken;
    QStringList unusable;
    QStringList whys;
    for (const QString &p : allowed) {
        if (link->isTaken(p)) {
            taken << p;
        } else if (link->neverOpens(p)) {
            unusable << p;
            whys << link->openFailure(p);
        }
    }
    if (allowed.isEmpty() || taken.size() + unusable.size() < allowed.size())
        return;
    if (unusable.isEmpty())
        portTaken(taken);
    else
        portUnusable(unusable, whys);
}

// The --port list when there is one, else the single port, else empty.
QStringList NuvctlRunner::portsGiven() const
{
    if (!m_options.ports.isEmpty())
        return m_options.ports;
    return m_options.port.isEmpty() ? QStringList() : QStringList{m_options.port};
}

// Each named port is checked before anything opens it; a non-empty reason marks it, and the
// reasons stay in the same order as the ports for portUnusable.
bool NuvctlRunner::refuseUnusablePorts(const QStringList &ports)
{
    QStringList unusable;
    QStringList whys;
    for (const QString &p : ports) {
        const QString why = TULSerial::neverOpensWhy(p);
        if (!why.isEmpty()) {
            unusable << p;
            whys << why;
        }
    }
    if (unusable.isEmpty())
        return false;
    portUnusable(unusable, whys);
    return true;
}

// Ignored once the run has finished or nothing is waiting. The seconds come from integer division:
// 10000 ms gives "10 s".
void NuvctlRunner::driverWaitOver()
{
    if (m_finished || !m_next)
        return;
    const int timeout = m_options.driverTimeoutMs();
    QString message = QStringLiteral("no driver answered within %1 s").arg(timeout / 1000);
    // a port given that could not be opened says why, not just "no driver"
    const QString why =
        m_options.port.isEmpty() ? QString() : m_gui->serialLink()->openFailure(m_options.port);
    if (!why.isEmpty())
        message += QStringLiteral(": %1 not opened: %2").arg(m_options.port, why);
    // a unit without firmware answers only in its bootloader, which a driver's probe never finds
    if (m_options.command == NuvctlOptions::Command::Upgrade)
        message += QStringLiteral("; a blank unit (bootloader only) is upgraded with --bootloader: "
                                  "nuvctl upgrade %1 --port %2 --bootloader")
                       .arg(m_options.file,
                            m_options.port.isEmpty() ? QStringLiteral("PORT") : m_options.port);
    fail(NuvctlExit::NoDriver, message);
}

// Every value in the DriverValues table is read from the shown record. I16 values are read back as
// signed, so a raw 0xFFFF gives -1, and all others stay unsigned; each is stored as a JSON double.
QJsonObject NuvctlRunner::driverJson() const
{
    const DriverParameters *r = m_gui->displayRecord();
    QJsonObject settings;
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        const quint32 raw = v.read(*r);
        settings.insert(QLatin1String(v.name), v.type == DriverValues::Type::I16
                                                   ? double(qint16(quint16(raw)))
                                                   : double(raw));
    }
    const QJsonObject counters{{"thermalFault", r->thermalFault()},
                               {"transientFault", r->transientFault()},
                               {"powerFail", r->powerFail()},
                               {"runTime", double(r->runTimeCounter())}};
    return QJsonObject{{"port", m_gui->lastKnownPort()},
                       {"barcode", r->barcode()},
                       {"model", r->modelNumber()},
                       {"firmware", r->frmVersion()},
                       {"family", m_gui->morvaType()},
                       {"counters", counters},
                       {"settings", settings}};
}

// Built from driverJson so the text and JSON forms show the same numbers. Each key is left-aligned
// in 21 columns, with the counters first and then the settings in table order.
QString NuvctlRunner::driverText() const
{
    const QJsonObject jo = driverJson();
    QString text = QStringLiteral("port      %1\nbarcode   %2\nmodel     %3\nfirmware  %4\n")
                       .arg(jo.value("port").toString(), jo.value("barcode").toString(),
                            jo.value("model").toString(), jo.value("firmware").toString());
    const QJsonObject counters = jo.value("counters").toObject();
    for (const QString &key : {QStringLiteral("thermalFault"), QStringLiteral("transientFault"),
                               QStringLiteral("powerFail"), QStringLiteral("runTime")})
        text += QStringLiteral("%1 %2\n").arg(key, -21).arg(counters.value(key).toDouble());
    const QJsonObject settings = jo.value("settings").toObject();
    for (int i = 0; i < DriverValues::Count; ++i) {
        const QString key = QLatin1String(DriverValues::at(i).name);
        text += QStringLiteral("%1 %2\n").arg(key, -21).arg(settings.value(key).toDouble());
    }
    return text;
}

// Only the first call counts. Clearing the continuation and the timers makes any later signal or
// timeout a no-op.
void NuvctlRunner::finish(int code, QJsonObject result, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    m_next = nullptr;
    m_driverWait.stop();
    m_budget.stop();
    m_lotIdle.stop();
    // The result's own keys override the lot summary's. A result that is an event skips the
    // summary.
    if (m_lotStarted && m_gui && !result.contains(QLatin1String("event"))) {
        // however a started lot ends, its last line is its summary
        QJsonObject summary = lotSummary();
        for (auto it = result.constBegin(); it != result.constEnd(); ++it)
            summary.insert(it.key(), it.value());
        result = summary;
    }
    result.insert(QStringLiteral("command"), NuvctlOptions::commandName(m_options.command));
    result.insert(QStringLiteral("exit"), code);
    result.insert(QStringLiteral("exitName"), NuvctlExit::name(code));
    // In text mode an empty text prints no result line; the message goes to the progress stream
    // instead.
    if (m_out->json() || !text.isEmpty())
        m_out->result(result, text);
    const QString message = result.value(QLatin1String("message")).toString();
    if (!m_out->json() && !message.isEmpty())
        m_out->progress(QStringLiteral("nuvctl: ") + message);
    m_exitCode = code;
    // finished is emitted on a later turn, after everything above has been written.
    QTimer::singleShot(0, this, [this, code] { emit finished(code); });
}

void NuvctlRunner::portTaken(const QStringList &ports)
{
    finish(NuvctlExit::PortTaken,
           QJsonObject{{"message", QStringLiteral("%1 in use by another program")
                                       .arg(ports.join(QStringLiteral(", ")))},
                       {"takenPorts", QJsonArray::fromStringList(ports)}},
           QString());
}

void NuvctlRunner::portUnusable(const QStringList &ports, const QStringList &whys)
{
    QStringList told;
    // Ports and reasons are paired by index; a port with no reason gets an empty one, because
    // value returns an empty string.
    for (int i = 0; i < ports.size(); ++i)
        told << QStringLiteral("%1 cannot be opened: %2").arg(ports.at(i), whys.value(i));
    finish(NuvctlExit::PortUnusable,
           QJsonObject{{"message", told.join(QStringLiteral("; "))},
                       {"unusablePorts", QJsonArray::fromStringList(ports)}},
           QString());
}

void NuvctlRunner::fail(int code, const QString &message)
{
    // An empty text means that in text mode only the "nuvctl: " message line appears.
    finish(code, QJsonObject{{"message", message}}, QString());
}

// ---- ports -------------------------------------------------------------------

void NuvctlRunner::runPorts()
{
    // Ports are probed one at a time, in catalog order, over a single serial link and message
    // object that both belong to this runner.
    m_portList = existingPorts(SerialPortCatalog::availablePorts());
    if (m_portList.isEmpty()) {
        fail(NuvctlExit::NoAdapter, QStringLiteral("no serial port found"));
        return;
    }
    m_serial = new TULSerial(this);
    m_msg = new DriverMessage(m_serial, this);
    connect(m_msg, &DriverMessage::messageSucceeded, this, [this] { portProbed(true); });
    connect(m_msg, &DriverMessage::messageFailed, this, [this] { portProbed(false); });
    m_portIndex = 0;
    probeNextPort();
}

void NuvctlRunner::probeNextPort()
{
    // After the last port: Success if any port answered as a driver, else NoDriver. Only when
    // ports were named does a taken one override that as PortTaken, or failing that an unusable
    // one as PortUnusable.
    if (m_portIndex >= m_portList.size()) {
        bool any = false;
        QStringList taken;
        QStringList unusable;
        QStringList whys;
        for (const QJsonValue v : m_portResults) {
            const QJsonObject p = v.toObject();
            const QString name = p.value(QLatin1String("port")).toString();
            any = any || p.value(QLatin1String("driver")).toBool();
            if (p.value(QLatin1String("taken")).toBool())
                taken << name;
            if (p.value(QLatin1String("unusable")).toBool()) {
                unusable << name;
                whys << QStringLiteral("%1 cannot be opened: %2")
                            .arg(name, p.value(QLatin1String("message")).toString());
            }
        }
        QJsonObject result{{"ports", m_portResults}};
        int code = any ? NuvctlExit::Success : NuvctlExit::NoDriver;
        // a port asked about that another program holds, or that never opens, is the answer
        if (!portsGiven().isEmpty() && !taken.isEmpty()) {
            code = NuvctlExit::PortTaken;
            result.insert(QStringLiteral("takenPorts"), QJsonArray::fromStringList(taken));
            result.insert(QStringLiteral("message"), QStringLiteral("%1 in use by another program")
                                                         .arg(taken.join(QStringLiteral(", "))));
        } else if (!portsGiven().isEmpty() && !unusable.isEmpty()) {
            code = NuvctlExit::PortUnusable;
            result.insert(QStringLiteral("unusablePorts"), QJsonArray::fromStringList(unusable));
            result.insert(QStringLiteral("message"), whys.join(QStringLiteral("; ")));
        }
        finish(code, result, m_portLines.join(QLatin1Char('\n')));
        return;
    }
    const QString port = m_portList.at(m_portIndex);
    // The identity is taken before opening, so both outcomes report it.
    m_portIdentity = SerialPortCatalog::identity(port);
    m_out->progress(QStringLiteral("probing %1...").arg(NuvctlOutput::printable(port)));
    m_serial->openPort(port);
    // A port that is taken or not open is recorded without a probe, and the next port is tried on
    // the next turn of the event loop.
    if (m_serial->isTaken(port) || !m_serial->isOpen()) {
        const bool taken = m_serial->isTaken(port);
        QJsonObject result = m_portIdentity;
        result.insert(QStringLiteral("port"), port);
        result.insert(QStringLiteral("driver"), false);
        result.insert(QStringLiteral("taken"), taken);
        // Unusable is only set for a port that is not taken and can never open; a port that merely
        // failed this time is just "cannot be opened".
        const bool unusable = !taken && m_serial->neverOpens(port);
        if (unusable)
            result.insert(QStringLiteral("unusable"), true);
        const QString why = m_serial->openFailure(port);
        if (!why.isEmpty())
            result.insert(QStringLiteral("message"), why);
        m_portResults.append(result);
        m_portLines << QStringLiteral("%1\t%2").arg(
            NuvctlOutput::printable(SerialPortCatalog::shownName(port, m_portIdentity)),
            taken           ? QStringLiteral("in use by another program")
            : why.isEmpty() ? QStringLiteral("cannot be opened")
                            : QStringLiteral("cannot be opened: ") + NuvctlOutput::printable(why));
        ++m_portIndex;
        QTimer::singleShot(0, this, &NuvctlRunner::probeNextPort);
        return;
    }
    // The answer arrives as messageSucceeded or messageFailed, and both go to portProbed for this
    // same port index.
    m_msg->sendMessage(DriverCommand::READFW, DriverCommand::FWRESPONSE, QByteArray(),
                       DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                       DriverCommand::PROBETIMEOUTSECONDS);
}

void NuvctlRunner::portProbed(bool driver)
{
    const QString port = m_portList.value(m_portIndex);
    // The port is closed before its result is stored, so the next probe opens a free link.
    m_serial->closePort();
    QJsonObject result = m_portIdentity;
    result.insert(QStringLiteral("port"), port);
    result.insert(QStringLiteral("driver"), driver);
    result.insert(QStringLiteral("taken"), false);
    m_portResults.append(result);
    m_portLines << QStringLiteral("%1\t%2").arg(
        NuvctlOutput::printable(SerialPortCatalog::shownName(port, m_portIdentity)),
        driver ? QStringLiteral("driver") : QStringLiteral("no driver"));
    ++m_portIndex;
    // out of the protocol's own signal before the next port is opened
    QTimer::singleShot(0, this, &NuvctlRunner::probeNextPort);
}

// ---- read --------------------------------------------------------------------

void NuvctlRunner::runRead()
{
    // Read ends with Corrected instead of Success whenever the family rules found groups. Under
    // --no-correct they are listed as readWouldCorrect and left unwritten; otherwise they are
    // listed as corrected.
    whenDriverRead([this] {
        QJsonObject result = driverJson();
        QString text = driverText();
        const QStringList corrected = m_gui->correctedGroups();
        int code = NuvctlExit::Success;
        if (!corrected.isEmpty() && m_options.noCorrect) {
            // incoming inspection: the driver keeps what it came with
            result.insert(QStringLiteral("readWouldCorrect"),
                          QJsonArray::fromStringList(corrected));
            text += QStringLiteral("the family rules would correct (not written): %1\n")
                        .arg(corrected.join(QStringLiteral(", ")));
            code = NuvctlExit::Corrected;
        } else if (!corrected.isEmpty()) {
            result.insert(QStringLiteral("corrected"), QJsonArray::fromStringList(corrected));
            text += QStringLiteral("corrected by the family rules: %1\n")
                        .arg(corrected.join(QStringLiteral(", ")));
            code = NuvctlExit::Corrected;
        }
        finish(code, result, text);
    });
}
