/*
 * Drives a lot as a loop of two single-shot timers. The dwell timeout unplugs the driver and
 * starts the gap timer. The gap timeout plugs the next driver and restarts the dwell, until the
 * simulator has no driver left and lotFinished is emitted.
 */
#include "lottimer.h"

#include "driversimulator.h"

#include <QTimer>

LotTimer::LotTimer(DriverSimulator *sim, int dwellMs, int gapMs, QObject *parent)
    : QObject(parent), m_sim(sim), m_dwell(new QTimer(this)), m_gap(new QTimer(this))
{
    m_dwell->setSingleShot(true);
    m_dwell->setInterval(dwellMs);
    m_gap->setSingleShot(true);
    m_gap->setInterval(gapMs);
    connect(m_dwell, &QTimer::timeout, this, &LotTimer::removeDriver);
    connect(m_gap, &QTimer::timeout, this, &LotTimer::plugNext);
}

void LotTimer::start()
{
    m_gap->stop();
    // A lot index outside the lot ends the lot at once instead of starting a dwell.
    if (m_sim->lotIndex() < 0 || m_sim->lotIndex() >= m_sim->lotSize()) {
        emit lotFinished();
        return;
    }
    m_dwell->start();
}

void LotTimer::stop()
{
    m_dwell->stop();
    m_gap->stop();
}

void LotTimer::removeDriver()
{
    m_sim->unplug();
    m_gap->start();
}

void LotTimer::plugNext()
{
    if (m_sim->plugNextLotDriver())
        m_dwell->start();
    else
        emit lotFinished();
}
