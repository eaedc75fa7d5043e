#pragma once

#include "pseudoterminal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

class QSocketNotifier;
class QTimer;

// A label printer on a pseudo-terminal: after the start bytes STX CR LF it
// sends its prompts one chunk at a time, waits for the answers (or a short
// silence when a prompt gets none) and records what each label received.
class SimLabelPrinter : public QObject
{
    Q_OBJECT

public:
    // How long a prompt waits for its answer before the printer moves on;
    // long enough that a station slowed by a busy machine is not cut short.
    static constexpr int AnswerWaitMs = 1000;
    // Pause after a complete answer line, in case more lines follow.
    static constexpr int LineSettleMs = 20;
    // The wait is counted in ticks of a running event loop: a loop held up
    // (a window grabbed for a screenshot) is not the station's silence.
    static constexpr int TickMs = 50;

    explicit SimLabelPrinter(QObject *parent = nullptr);
    ~SimLabelPrinter() override;

    bool start(QString *error = nullptr);
    // The printer is switched off: its line goes away.
    void hangUp();
    QString devicePath() const { return m_terminal.devicePath(); }

    // The chunks sent after each start sequence; by default one prompt each,
    // "T:" "I:" "V:" "Y:" "D:" "M:" "R:" "H:" "W:" "G:" "L:".
    void setScript(const QList<QByteArray> &chunks) { m_script = chunks; }
    static QList<QByteArray> defaultScript();

    // One map per label: prompt chunk -> the text answered (CR LF removed; the
    // replies to a chunk of several prompts are joined with "|").
    QList<QMap<QByteArray, QString>> labels() const { return m_labels; }
    int startSequences() const { return m_starts; }
    QByteArray received() const { return m_received; }

signals:
    void labelFinished(int index);

private:
    void readAvailable();
    void take(const QByteArray &bytes);
    void sendNext();
    void takeAnswer();
    void waitFor(int ms);
    void tick();

    PseudoTerminal m_terminal;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_wait;
    int m_ticksLeft = 0;
    QList<QByteArray> m_script;
    int m_step = -1; // index of the prompt awaiting its answer; -1 when idle
    QByteArray m_pending;
    QByteArray m_received;
    QList<QMap<QByteArray, QString>> m_labels;
    int m_starts = 0;
};
