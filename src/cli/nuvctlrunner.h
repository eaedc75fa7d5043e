#pragma once

#include "nuvctloptions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QScopedPointer>
#include <QTimer>
#include <QVector>

#include <functional>

class FixtureGang;
class HeadlessDialogs;
class NUVGUI;
class NuvctlOutput;
class DriverMessage;
class TULPrinter;
class TULSerial;
class UpdateFirmware;

// Runs one nuvctl command on the station's own controller (or, to list the
// ports, on its link and protocol) and ends with the command's exit code.
// One .cpp per command.
class NuvctlRunner : public QObject
{
    Q_OBJECT

public:
    NuvctlRunner(const NuvctlOptions &options, NuvctlOutput *out, HeadlessDialogs *dialogs,
                 QObject *parent = nullptr);
    ~NuvctlRunner() override;

    // Starts the command once the event loop runs.
    void start();
    // A signal to stop: a running lot is aborted (and logged so) first; the
    // run ends with `code`.
    void interrupt(int code);
    // A stop signal held back until a firmware upgrade left the unit safe: the
    // upgrade's result says so and the run ends with 128 and its number.
    void noteDeferredStop(int signum);
    int exitCode() const { return m_exitCode; }

signals:
    void finished(int code);
    // The controller's: while the image goes into the driver.
    void firmwareUpgradeRunning(bool running);

private:
    void runPorts();
    void runRead();
    void runProgram();
    void runLot();
    void runUpgrade();
    // upgrade --bootloader: straight to the bootloader on the named port
    void upgradeInBootloader();
    // upgrade over several ports: every fixture's unit at once, one thread each
    void runGangUpgrade();

    // ports: each probed in turn, as the watch probes them
    void probeNextPort();
    void portProbed(bool driver);
    // The ports the options allow that exist; empty: no adapter.
    static QStringList existingPorts(const QStringList &ports);

    // The controller, watching the ports the options allow.
    NUVGUI *controller();
    // Calls `next` once the connected driver is read (and nothing runs on it),
    // or ends the run with no-adapter or no-driver when none is read in time.
    void whenDriverRead(const std::function<void()> &next);
    void driverReadDone();
    // Ends the run with port-taken when every port allowed is held by another
    // program, or with port-unusable when the others can never open.
    void checkPortsTaken();
    // The ports the options name; empty: the machine's own are looked on.
    QStringList portsGiven() const;
    // Ends the run with port-unusable, and returns true, when a port of
    // `ports` can never be opened (seen without opening it).
    bool refuseUnusablePorts(const QStringList &ports);
    void driverWaitOver();

    // The configuration the options choose from their file; ends the run and
    // returns false when it cannot be had.
    bool chooseConfiguration(QJsonObject *jo, bool *binary);

    QJsonObject driverJson() const;
    // ports: what the system knows of the port being probed
    QJsonObject m_portIdentity;
    QString driverText() const;
    // Ends the run: one result line (the command and exit code added), then the exit code.
    void finish(int code, QJsonObject result, const QString &text);
    void fail(int code, const QString &message);
    // Ends the run with port-taken, naming the ports held by another program.
    void portTaken(const QStringList &ports);
    // Ends the run with port-unusable: each port with why it never opens.
    void portUnusable(const QStringList &ports, const QStringList &whys);

    // program
    void programDriver(const QJsonObject &jo, bool binary);
    // program, lot --dry-run: what the configuration would write into the
    // driver read, and what its verification would compare
    void showDryRun(const QJsonObject &jo, bool binary);
    // The configuration's model against the driver's, and a factory one;
    // ends the run and returns false otherwise.
    bool configurationFits(const QJsonObject &jo);
    void programmingVerified(quint64 check);
    // lot: always over a gang of fixtures; one port (or none given) is a gang of one
    void startLot(const QJsonObject &jo, bool binary);
    // With --timeout, the lot ends when no driver is programmed for that long.
    void startLotIdle();
    void followGang();
    // A fixture's driver judged, logged and counted: its result line, named by
    // its fixture's port when the lot runs over several.
    void lotDriverSettled(int index, quint64 check, const QString &verdict, quint64 sequence);
    void lotWrongModel(int fixture);
    void lotFinished(bool completed);
    // The lot's end told, once its labels are through: a label not printed
    // is never a success.
    void endLot(int code, QJsonObject summary, QString text);
    void abortLot(int code, const QString &message);
    // The lot's summary line so far: its name, quantity, drivers done and log.
    QJsonObject lotSummary() const;
    // Calls `then` once no fixture writes or verifies any more, or after a bound.
    void whenGangIdle(const std::function<void()> &then);
    // upgrade
    void upgradeDriver();
    // The upgrade's result line: its code and text (`why` in its place when
    // given), what failed and how to recover the unit.
    void finishUpgrade(QJsonObject result, int upgrade, const QString &unit,
                       const UpdateFirmware &updater, const QString &port, const QString &why);

    NuvctlOptions m_options;
    NuvctlOutput *m_out;
    HeadlessDialogs *m_dialogs;
    QScopedPointer<NUVGUI> m_gui;
    // a lot's fixtures: m_gui leads, the gang holds the others (none for one port)
    QScopedPointer<FixtureGang> m_gang;
    QVector<QString> m_fixturePrompts; // each fixture's last prompt, said once
    QVector<int> m_fixtureDrivers;
    QScopedPointer<TULPrinter> m_printer;
    QTimer m_driverWait; // for a driver to be read
    QTimer m_budget;     // for a programming run's verdict, a lot's last label
    std::function<void()> m_next;
    bool m_finished = false;
    int m_exitCode = -1;
    int m_deferredStop = 0; // the first stop signal held back by an upgrade

    // programming
    bool m_sawProgramming = false;
    QJsonObject m_config;

    // ports
    TULSerial *m_serial = nullptr;
    DriverMessage *m_msg = nullptr;
    QStringList m_portList;
    int m_portIndex = 0;
    QJsonArray m_portResults;
    QStringList m_portLines;

    // lot
    QTimer m_lotIdle;
    int m_worstDriver = 0; // the worst exit code a driver of the lot gave
    int m_lotDrivers = 0;
    int m_labelsNotPrinted = 0;
    QString m_labelWhy;
    bool m_finishing = false;  // the lot's end is being told
    bool m_lotStarted = false; // every run of a started lot ends with its summary
    bool m_aborting = false;   // fixtures are ending their writes before the summary
};
