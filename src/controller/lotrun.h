#pragma once

#include "ganglot.h"

#include <QObject>
#include <QPointer>
#include <QString>

class StationRecords;

// The station's lot, once however many fixtures program it: the lot's state
// and the places of the drivers in flight, its production log and the queue
// its records are kept by. A fixture joins it and hears what any other fixture
// did to the lot (started, counted, resumed, aborting); alone, a fixture has a
// run of its own.
class LotRun : public QObject
{
    Q_OBJECT

public:
    explicit LotRun(QObject *parent = nullptr);

    GangLot &places() { return m_places; }
    const GangLot &places() const { return m_places; }
    LotState &lot() { return m_places.lot(); }
    const LotState &lot() const { return m_places.lot(); }

    // The lot's log, named from its id and start, created in `dataFolder`
    // with its first line at `path`; the lot's lines go there from now on.
    // False, with `why`, when it cannot be created: no driver is programmed
    // for such a lot.
    bool createLog(const QString &dataFolder, const QString &firstLine, QString *path,
                   QString *why);
    // One line appended to the lot's log. A line not written marks the log
    // incomplete; `why` says why.
    bool writeLine(const QString &line, QString *why = nullptr);
    QString logPath() const;

    // The records of a fixture joining the run: the first one's queue keeps
    // every fixture's records and answers their look-ups.
    void shareRecords(StationRecords *records);

    // A fixture's verdict settles its place; a pass counted is heard by all.
    GangLot::Settled settle(const QString &fixture, quint64 code);

    // What a fixture did to the lot, for the others to follow.
    void begin(QObject *by) { emit started(by); }
    void resume(QObject *by) { emit resumed(by); }
    void abort(QObject *by) { emit aborting(by); }
    // A lot driver's label, for the station's one printer.
    void askLabel(const QString &type, const QString &version, short volts, short current)
    {
        emit labelDue(lot().id(), type, version, volts, current);
    }

signals:
    // The lot runs now: a fixture that was not the one to start it joins.
    void started(QObject *by);
    // A driver counted towards the quantity, at any fixture.
    void counted();
    // The held or paused lot goes on.
    void resumed(QObject *by);
    // The lot is being aborted: a verdict still waiting anywhere is given first.
    void aborting(QObject *by);
    void labelDue(const QString &lotID, const QString &type, const QString &version, short volts,
                  short current);

private:
    GangLot m_places;
    QString m_dataFolder;
    QPointer<StationRecords> m_records; // whose queue the run's fixtures share
};
