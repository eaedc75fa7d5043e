#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class NUVGUI;
class QProcess;

// The demo's operator at the simulator (a running nuvsim, steered through its
// standard input): it follows the station's prompts, as a person at the
// line would. In a lot it removes each driver once the station has given its
// verdict and asks for its removal, and presents the next when the station
// asks for it; after a completed lot it takes the last driver off and puts
// the next one on. Outside a lot the driver stays connected for as long as
// the program runs. The drivers come in the order DemoSetup::barcode gives.
class DemoOperator : public QObject
{
    Q_OBJECT

public:
    // `sim` was started with the demo's first driver, from `firstFile`,
    // plugged in; the next drivers' files are written beside it.
    DemoOperator(QProcess *sim, const QString &firstFile, QObject *parent = nullptr);

    // Follows the prompts of `gui` from now on.
    void follow(NUVGUI *gui);

private:
    void step();
    void lotEnded(bool completed);
    void unplug();
    void plugNext();
    void send(const QByteArray &command);
    void readReplies();

    QProcess *m_sim;
    QString m_driverDir;
    QPointer<NUVGUI> m_gui;
    bool m_plugged = true;
    int m_next = 1;      // the driver to present next; the first is on at start
    QString m_shownFile; // the file of the driver on the adapter now
};
