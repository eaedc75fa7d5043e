#include "demooperator.h"

#include "demosetup.h"
#include "logcategories.h"
#include "nuvgui.h"
#include "operatornotice.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

DemoOperator::DemoOperator(QProcess *sim, const QString &firstFile, QObject *parent)
    : QObject(parent), m_sim(sim), m_driverDir(QFileInfo(firstFile).absolutePath()),
      m_shownFile(firstFile)
{
    connect(m_sim, &QProcess::readyReadStandardOutput, this, &DemoOperator::readReplies);
}

void DemoOperator::follow(NUVGUI *gui)
{
    m_gui = gui;
    connect(gui, &NUVGUI::noticeGiven, this, &DemoOperator::step);
    connect(gui, &NUVGUI::constatusChanged, this, &DemoOperator::step);
    connect(gui, &NUVGUI::lotConfigurationDone, this, &DemoOperator::lotEnded);
}

void DemoOperator::step()
{
    if (!m_gui)
        return;
    const OperatorNotice::Kind notice = m_gui->notice();
    if (m_plugged) {
        if (m_gui->lotRunning() && OperatorNotice::asksRemoval(notice))
            unplug();
        return;
    }
    // in a lot the station asks for the next driver; outside one the next goes
    // on once the station has seen the last one go, never as a silent swap
    const bool wanted =
        m_gui->lotRunning() ? OperatorNotice::asksForDriver(notice) : m_gui->constatus() < 2;
    if (wanted)
        plugNext();
}

void DemoOperator::lotEnded(bool completed)
{
    // an aborted lot leaves its driver where it is: it may not be done
    if (completed && m_plugged)
        unplug();
    step();
}

void DemoOperator::unplug()
{
    send("unplug\n");
    m_plugged = false;
}

void DemoOperator::plugNext()
{
    const QString barcode = DemoSetup::barcode(m_next);
    QString error;
    const QString file = DemoSetup::writeDriver(m_driverDir, barcode, &error);
    if (file.isEmpty()) {
        qCWarning(lcController) << "demo: the next driver cannot be presented:" << error;
        return;
    }
    // the simulator has long read the previous driver's file
    if (!m_shownFile.isEmpty() && m_shownFile != file)
        QFile::remove(m_shownFile);
    m_shownFile = file;
    send("replug " + QFile::encodeName(file) + '\n');
    m_plugged = true;
    ++m_next;
    qCDebug(lcController) << "demo: driver" << barcode << "presented";
}

void DemoOperator::send(const QByteArray &command)
{
    if (m_sim->state() != QProcess::Running || m_sim->write(command) != command.size())
        qCWarning(lcController) << "demo: the simulator did not take" << command.trimmed()
                                << m_sim->errorString();
}

void DemoOperator::readReplies()
{
    while (m_sim->canReadLine()) {
        const QByteArray line = m_sim->readLine().trimmed();
        if (line.startsWith("ERR"))
            qCWarning(lcController) << "demo: the simulator refused:" << line;
    }
}
