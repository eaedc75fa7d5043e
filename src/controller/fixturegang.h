#pragma once

#include "lotrun.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class FixtureController;
class NUVGUI;
class QTimer;

// Several programming fixtures running one lot in one event loop: one
// fixture controller per fixture (its own channel, read, write run and
// verdict), all in one lot run (the lot, its log and its records queue). The
// lead is the station's surface the window or nuvctl already has: its own
// fixture takes the first port and starts the lot, the others join it; the
// station's settings and data folder are the lead's. With no port, the gang
// is the lead alone, left as it is: its own lot, its own look at the ports.
class FixtureGang : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
    // One map per fixture, in port order: port, lamp, barcode, verdict, present.
    // lamp: "absent" (adapter gone), "empty" (no driver), "reading",
    // "programming", "pass", "warning", "fail", "waiting" (read, the lot
    // running and full), "ready" (read, no lot running: none started, or
    // aborted), "done" (read, the lot completed).
    Q_PROPERTY(QVariantList fixtures READ fixtures NOTIFY fixturesChanged)
    Q_PROPERTY(QVariantList controllers READ controllers CONSTANT)
    Q_PROPERTY(QVariantList records READ records CONSTANT)

public:
    FixtureGang(NUVGUI *lead, const QStringList &ports, QObject *parent = nullptr);
    // The followers go first: they share the lead's records queue.
    ~FixtureGang() override;

    int count() const { return m_fixtures.size(); }
    FixtureController *controller(int index) const;
    // For the window, in port order: each fixture's controller and the record
    // of its driver (read as properties, they stay the gang's).
    QVariantList controllers() const;
    QVariantList records() const;
    QString port(int index) const;
    int indexOf(const QObject *controller) const;
    GangLot &lot() { return m_run->places(); }
    // The lot run the fixtures program into: the lead's own when it is alone.
    LotRun *lotRun() const;
    QVariantList fixtures() const;

    // The lot is aborted once, its log saying so once. A driver being written
    // ends its write and gets its verdict, row and record first; the others
    // in flight are told of at once. False when no lot runs.
    Q_INVOKABLE bool abortLot();
    // A fixture is writing into its driver or verifying it, or the abort waits for one.
    bool busy() const;

signals:
    void fixturesChanged();
    // A fixture's verdict, after its log line and record: its place in the
    // lot's verdict order, and whether it counted.
    void driverSettled(int fixture, quint64 check, const QString &verdict, quint64 sequence,
                       bool counted);
    // A driver in flight on a fixture ended without a verdict (pulled out,
    // the adapter gone, identity lost): its place is free again.
    void driverUnfinished(int fixture, const QString &barcode, const QString &why);
    // The fixture's adapter is gone (pulled out, port lost), or back.
    void fixtureLost(int fixture, const QString &why);
    void fixtureBack(int fixture);
    // A line for the operator at this fixture (the controller's notification).
    void prompt(int fixture, const QString &text, const QString &color);
    // The notification box's event at a fixture, once its text and colour are
    // set: `scope` "fixture" for the fixture's own, "lot" for the pause
    // question (the lead's), "lotEnd" for the lot's end, said by whichever fixture ended
    // it; `kind` the controller's notification (0 success, 20 caution);
    // `stands` a failure or warning, by the kinds of the notices it tells.
    void notice(int fixture, const QString &scope, int kind, const QString &text,
                const QString &color, bool stands);
    // The lot ended, completed or not, on whichever fixture.
    void lotEnded(bool completed);

private:
    enum class Lamp {
        Absent,
        Empty,
        Reading,
        Programming,
        Pass,
        Warning,
        Fail,
        Waiting,
        Ready,
        Done
    };
    static QString lampName(Lamp lamp);

    struct Fixture {
        FixtureController *gui = nullptr;
        QString port;
        Lamp lamp = Lamp::Empty;
        QString barcode;
        QString verdict;
        bool present = true;
    };
    void follow(int index);
    void refresh(int index);
    bool writing(int index) const;
    // The abort, once no fixture writes (or the bound is over).
    void closeWhenWritten();
    QString noticeScope(int index) const;

    QPointer<NUVGUI> m_lead;
    LotRun *m_run; // the station's one lot, log and records queue
    QVector<Fixture> m_fixtures;
    QTimer *m_closing = nullptr;
    QElapsedTimer m_closingFor;
    // a lot was started and its end not yet told
    bool m_lotOpen = false;
    // the last lot completed: a fixture with nothing to do is done, not waiting
    bool m_lotCompleted = false;
    // the lead's words are still the lot's end, until its driver changes
    bool m_lotEndStands = false;
    short m_leadStatusAtEnd = 0;
};
