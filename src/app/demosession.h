#pragma once

#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

class DemoOperator;
class NUVGUI;
class SimLauncher;

// What `--demo` runs beside the station: the simulator (nuvsim, beside this
// program) with a driver on a pseudo-terminal and, for the demo's own
// drivers, the operator who changes them as the station asks. The simulator
// goes with the session.
class DemoSession
{
public:
    DemoSession();
    ~DemoSession();

    // Starts the simulator with the driver of `driverFile` alone or, when it
    // is empty, with the demo's drivers; without a configuration list in the
    // working folder it then moves to a private one with sample
    // configurations. Returns the simulator's port, or an empty text with
    // `error` set.
    QString start(const QString &driverFile, QString *error);

    // From now on the operator follows the prompts of `gui` (the demo's own
    // drivers only; a driver of a file stays as it is).
    void follow(NUVGUI *gui);

    // Ends the simulator, if it runs.
    void stop();

private:
    QTemporaryDir m_dir; // the drivers' files and the private working folder
    QScopedPointer<SimLauncher> m_sim;
    QScopedPointer<DemoOperator> m_operator;
};
