#pragma once

#include "driverprofile.h"
#include "driversimulator.h"
#include "scripteddialogs.h"

#include <QJsonObject>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class NUVGUI;

// A configurator on simulated drivers: simulators on pseudo-terminals (the
// only ports the watch may scan), scripted dialogs, and the controller.
class SimStation
{
public:
    // One simulator per profile, listed in this order; a null profile name
    // leaves that adapter without a driver.
    explicit SimStation(const QVector<DriverProfile> &drivers);
    ~SimStation();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    NUVGUI *createController();
    NUVGUI *gui() const { return m_gui.data(); }
    DriverSimulator *sim(int i = 0) const { return m_sims.value(i); }
    ScriptedDialogs &dialogs() { return m_dialogs; }

    // The commands of the last read cycle: from the last READFW that was
    // followed by READBARCODE and READMODEL, without the watch's probes
    // (READFW, each maybe followed by READBARCODE) after it.
    static QVector<quint8> lastReadCycle(const QVector<quint8> &log);

    // Waits until simulator `i` has received `count` more connection probes
    // (READFW): the watch has ticked that often, with anything due before
    // those ticks done.
    bool waitForProbes(int count, int timeoutMs = 10000, int i = 0) const;

    // In a lot: waits until the controller asks for the driver to be removed
    // (or the lot has ended).
    bool waitForRemovalPrompt(int timeoutMs) const;
    // In a lot: removes the driver once asked to, waits for the prompt for
    // the next one and plugs in the simulator's next lot driver.
    bool nextLotDriver(int timeoutMs);

    static DriverProfile profile(const QString &fileName);
    // The ready NTC driver (mv5_ntc_crc.json) with another barcode: one of a lot.
    static DriverProfile driverWithBarcode(const QString &barcode);
    // The lines of the controller's production log.
    static QStringList logLines(const NUVGUI *gui);

    // A stored configuration for the ready NTC driver: its own engineering
    // values and an operating current of 900 mA.
    static QJsonObject standardConfig(const QString &type = QStringLiteral("VQD50W-1200-42"));

private:
    QVector<DriverSimulator *> m_sims;
    ScriptedDialogs m_dialogs;
    QScopedPointer<NUVGUI> m_gui;
    bool m_ok = true;
    QString m_error;
};
