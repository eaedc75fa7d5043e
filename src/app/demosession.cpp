/*
 * Runs the demo beside the station. start writes the demo's first driver file into a temporary
 * folder (or takes the given file), launches the simulator on it through SimLauncher, and, only
 * for the demo's own drivers, creates a DemoOperator on the simulator's process. follow then ties
 * that operator to the window's controller. stop, which the destructor also runs, destroys the
 * operator before the launcher.
 */
#include "demosession.h"

#include "demooperator.h"
#include "demosetup.h"
#include "simlauncher.h"

#include <QDir>

DemoSession::DemoSession() = default;

DemoSession::~DemoSession()
{
    stop();
}

QString DemoSession::start(const QString &driverFile, QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no folder for the demo: ") + m_dir.errorString();
        return QString();
    }
    // A given driver file skips the sample list, the change of folder and the operator.
    QString driver = driverFile;
    if (driver.isEmpty()) {
        driver = DemoSetup::writeDriver(m_dir.path(), DemoSetup::barcode(0), error);
        if (driver.isEmpty())
            return QString();
        // without a list of its own the demo offers samples from a private
        // working folder, never written among the user's files
        if (!DemoSetup::hasConfigurationList(QDir::currentPath())) {
            const QString work = m_dir.filePath(QStringLiteral("work"));
            if (!QDir().mkpath(work) || !DemoSetup::writeSampleList(work, error))
                return QString();
            // This changes the working folder of the whole process, so later relative paths
            // resolve inside the temporary folder.
            if (!QDir::setCurrent(work)) {
                *error = QStringLiteral("cannot work in ") + work;
                return QString();
            }
        }
    }

    // it goes with the station however the station ends, a crash included
    const QStringList args{QStringLiteral("--pace"), QStringLiteral("--exit-with-parent"),
                           QStringLiteral("--driver"), driver};
    m_sim.reset(new SimLauncher(args));
    if (!m_sim->ok()) {
        *error = m_sim->error();
        m_sim.reset();
        return QString();
    }
    if (driverFile.isEmpty())
        m_operator.reset(new DemoOperator(m_sim->process(), driver));
    return m_sim->port();
}

void DemoSession::follow(NUVGUI *gui)
{
    if (m_operator && gui)
        m_operator->follow(gui);
}

void DemoSession::stop()
{
    m_operator.reset();
    m_sim.reset();
}
