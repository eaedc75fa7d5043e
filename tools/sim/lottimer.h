#pragma once

#include <QObject>

class DriverSimulator;
class QTimer;

// Plays the operator of a lot: each driver of the simulator's lot stays
// plugged for the dwell time, then the adapter is left empty for the gap,
// then the next driver is plugged. The simulator's lot must be set.
class LotTimer : public QObject
{
    Q_OBJECT

public:
    LotTimer(DriverSimulator *sim, int dwellMs, int gapMs, QObject *parent = nullptr);

    // Starts the dwell of the driver plugged now.
    void start();
    void stop();

signals:
    void lotFinished();

private:
    void removeDriver();
    void plugNext();

    DriverSimulator *m_sim;
    QTimer *m_dwell;
    QTimer *m_gap;
};
