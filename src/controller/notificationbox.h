#pragma once

#include "driververdict.h"
#include "noticerule.h"
#include "operatornotice.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The notification box of one fixture: its text, colour and level, what the
// notice shown asks of the operator, and the lines that stand beside it until
// their cause is mended. Each verb says which of the box's properties it told,
// in the order the window and the gang hear of them.
class NotificationBox
{
public:
    enum class Change {
        Text,   // the box's text
        Notice, // a notice of a run was put in the box (its text already there)
        Color,
        Level,
    };
    using Changes = QVector<Change>;

    // The level says which of the box's lines shows the text.
    static constexpr short SuccessLine = 0;
    static constexpr short ErrorLine = 20;

    QString text() const { return m_now.text; }
    QString color() const { return m_now.color; }
    short level() const { return m_now.level; }
    // What the box asks of the operator, whatever lines stand beside it.
    OperatorNotice::Kind notice() const { return m_now.kind; }
    // The box holds a failure or a warning, by the kinds of what it says.
    bool stands() const;

    // A notice replaces the box's text and its standing lines; it is about
    // nothing in particular until marked.
    Changes notify(OperatorNotice::Kind kind, const QString &text);
    Changes setColor(const QString &color);
    Changes setLevel(short level);
    // A notice in its colour and level.
    Changes show(OperatorNotice::Kind kind, const QString &text, const QString &color, short level);
    // A notice from the table, in its colour: red and orange as attention.
    Changes tell(OperatorNotice::Kind kind, const QStringList &args = QStringList());
    // A text that is no notice of a run, in a colour: red and orange as attention.
    Changes tell(const QString &color, const QString &text);
    // A lot driver's verdict and the prompt to take it out; attention unless it passed.
    Changes lotVerdict(DriverVerdict::Kind verdict);
    // What the notice shown is about; set after it was shown.
    void mark(NoticeRule::Kind kind, const QString &driver);
    // Something happened: an earlier verdict leaves the box, standing lines stay.
    Changes event(NoticeRule::Event event, const QString &driver = QString());
    // A line that stays in the box, in its colour, until mended; one per prefix,
    // the newest reason replacing the one before.
    Changes standLine(const QString &prefix, OperatorNotice::Kind kind, const QStringList &args);
    // The cause of the standing line with this prefix is gone: the line goes,
    // and what the box said before the failure goes with it.
    Changes mendLine(const QString &prefix);
    // A line put beside the notice shown, until that is replaced; red stays red.
    Changes attention(OperatorNotice::Kind kind, const QString &note);
    // A written export said in green; a red text still there stays above it, as it was.
    Changes confirmExport(const QString &note);
    // The lot's pause question replaces the box; what it showed is kept once.
    Changes askPause();
    // The question is answered: the box shows again what it showed before.
    // Nothing when the question is no longer what the box shows.
    Changes pauseAnswered();

private:
    struct State {
        QString text;
        QString color;
        short level = SuccessLine;
        NoticeRule::Notice notice; // what the text other than standing lines is about
        OperatorNotice::Kind kind = OperatorNotice::Kind::None;
        // the verdict a RemoveDriver notice tells
        DriverVerdict::Kind verdict = DriverVerdict::Kind::Pass;
        QStringList standingLines; // failures and attention lines, until mended
        QHash<QString, OperatorNotice::Kind> lineKinds;
    };

    static short levelOf(const QString &color);

    State m_now;
    State m_pausedOver; // the box as it was when the pause question replaced it
};
