/*
 * Holds the state of the operator's notification box: its text, colour, level, notice kind and the
 * failure lines that stand. Each operation returns the set of properties it changed, so the caller
 * can announce just those. notify replaces the notice and drops the standing lines; standLine and
 * attention add lines that last until mended; event and mendLine ask NoticeRule whether a verdict
 * is outdated and keep the standing lines when it goes; askPause saves the box so pauseAnswered
 * can restore it.
 */
#include "notificationbox.h"

#include <algorithm>

using Change = NotificationBox::Change;

short NotificationBox::levelOf(const QString &color)
{
    // Red and orange give the error level; any other colour, such as green or transparent, gives
    // success.
    return color == QLatin1String("red") || color == QLatin1String("orange") ? ErrorLine
                                                                             : SuccessLine;
}

bool NotificationBox::stands() const
{
    // A remove-driver notice stands by its verdict and any other kind by its own kind; failing
    // both, any standing line whose recorded kind stands makes the box stand.
    const bool stands = m_now.kind == OperatorNotice::Kind::RemoveDriver
                            ? OperatorNotice::verdictStands(m_now.verdict)
                            : OperatorNotice::stands(m_now.kind);
    if (stands)
        return true;
    for (const QString &l : m_now.standingLines)
        if (OperatorNotice::stands(m_now.lineKinds.value(l, OperatorNotice::Kind::None)))
            return true;
    return false;
}

NotificationBox::Changes NotificationBox::notify(OperatorNotice::Kind kind, const QString &text)
{
    m_now.notice = NoticeRule::Notice();
    m_now.standingLines.clear();
    m_now.lineKinds.clear();
    m_now.kind = kind;
    // Pass is only the default here; lotVerdict sets the real verdict right after calling notify.
    m_now.verdict = DriverVerdict::Kind::Pass;
    m_now.text = text;
    // A plain line without a kind changes the text but announces no notice.
    if (kind == OperatorNotice::Kind::None)
        return {Change::Text};
    return {Change::Text, Change::Notice};
}

NotificationBox::Changes NotificationBox::setColor(const QString &color)
{
    m_now.color = color;
    return {Change::Color};
}

NotificationBox::Changes NotificationBox::setLevel(short level)
{
    m_now.level = level;
    return {Change::Level};
}

NotificationBox::Changes NotificationBox::show(OperatorNotice::Kind kind, const QString &text,
                                               const QString &color, short level)
{
    return notify(kind, text) + setColor(color) + setLevel(level);
}

NotificationBox::Changes NotificationBox::tell(OperatorNotice::Kind kind, const QStringList &args)
{
    const QString color = OperatorNotice::color(kind);
    return show(kind, OperatorNotice::text(kind, args), color, levelOf(color));
}

NotificationBox::Changes NotificationBox::tell(const QString &color, const QString &text)
{
    return show(OperatorNotice::Kind::None, text, color, levelOf(color));
}

NotificationBox::Changes NotificationBox::lotVerdict(DriverVerdict::Kind verdict)
{
    Changes told = notify(OperatorNotice::Kind::RemoveDriver, OperatorNotice::verdictText(verdict));
    m_now.verdict = verdict;
    return told + setColor(OperatorNotice::verdictColor(verdict)) +
           setLevel(verdict == DriverVerdict::Kind::Pass ? SuccessLine : ErrorLine);
}

void NotificationBox::mark(NoticeRule::Kind kind, const QString &driver)
{
    m_now.notice.kind = kind;
    m_now.notice.driver = driver;
}

NotificationBox::Changes NotificationBox::event(NoticeRule::Event event, const QString &driver)
{
    // When the rule keeps the notice nothing changes, and the empty set tells the caller to
    // announce nothing.
    if (!NoticeRule::outdated(m_now.notice, event, driver))
        return {};
    // the standing failures still hold; the earlier verdict goes
    QStringList kept;
    // Only the standing lines of the text survive, in the order they had in the text.
    for (const QString &l : m_now.text.split(QLatin1Char('\n'))) {
        if (m_now.standingLines.contains(l))
            kept << l;
    }
    m_now.notice = NoticeRule::Notice();
    m_now.notice.predatesFailure = !kept.isEmpty();
    m_now.kind = OperatorNotice::Kind::None;
    m_now.text = kept.join(QLatin1Char('\n'));
    // With standing lines left the box stays red at error level; an empty box turns transparent at
    // success level.
    m_now.color = kept.isEmpty() ? QStringLiteral("transparent") : QStringLiteral("red");
    m_now.level = kept.isEmpty() ? SuccessLine : ErrorLine;
    return {Change::Text, Change::Color, Change::Level};
}

NotificationBox::Changes NotificationBox::standLine(const QString &prefix,
                                                    OperatorNotice::Kind kind,
                                                    const QStringList &args)
{
    const QString line = OperatorNotice::text(kind, args);
    QStringList lines = m_now.text.isEmpty() ? QStringList() : m_now.text.split(QLatin1Char('\n'));
    // one line per cause: the newest reason replaces the one before
    bool replaced = false;
    for (QString &l : lines) {
        // Each line with the prefix is rewritten in place, so the cause keeps its position in the
        // box.
        if (l.startsWith(prefix)) {
            m_now.standingLines.removeAll(l);
            l = line;
            replaced = true;
        }
    }
    if (!replaced)
        lines << line;
    m_now.standingLines << line;
    m_now.lineKinds.insert(line, kind);
    // The box now shows a failure, so whatever it said before counts as predating it, and
    // FailureMended will outdate it.
    m_now.notice.predatesFailure = true;
    m_now.text = lines.join(QLatin1Char('\n'));
    m_now.color = OperatorNotice::color(kind);
    m_now.level = ErrorLine;
    return {Change::Text, Change::Color, Change::Level};
}

NotificationBox::Changes NotificationBox::mendLine(const QString &prefix)
{
    // the cause is gone: its line goes too, other standing lines stay;
    // what the box said before the failure is past and goes with it
    const auto hasPrefix = [&](const QString &l) { return l.startsWith(prefix); };
    QStringList lines = m_now.text.split(QLatin1Char('\n'));
    const int before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(), hasPrefix), lines.end());
    // No line carried the prefix: there is nothing to mend and nothing is announced.
    if (lines.size() == before)
        return {};
    QStringList &standing = m_now.standingLines;
    standing.erase(std::remove_if(standing.begin(), standing.end(), hasPrefix), standing.end());
    // When the notice predates the failure, every line that is not standing goes with it, leaving
    // only the other standing failures.
    if (NoticeRule::outdated(m_now.notice, NoticeRule::Event::FailureMended)) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const QString &l) { return !standing.contains(l); }),
                    lines.end());
        m_now.notice = NoticeRule::Notice();
        m_now.notice.predatesFailure = !lines.isEmpty();
        m_now.kind = OperatorNotice::Kind::None;
    }
    m_now.text = lines.join(QLatin1Char('\n'));
    Changes told{Change::Text};
    if (m_now.text.isEmpty())
        told += setColor(QStringLiteral("transparent"));
    // an empty box shows no error line
    return told + setLevel(m_now.text.isEmpty() ? SuccessLine : ErrorLine);
}

NotificationBox::Changes NotificationBox::attention(OperatorNotice::Kind kind, const QString &note)
{
    // A note already in the text is not added twice; contains also matches it as part of a longer
    // line.
    if (!m_now.text.contains(note))
        m_now.text = m_now.text.isEmpty() ? note : m_now.text + QLatin1Char('\n') + note;
    // stands beside the notice shown, until that is replaced
    if (!m_now.standingLines.contains(note))
        m_now.standingLines << note;
    m_now.lineKinds.insert(note, kind);
    Changes told{Change::Text};
    // A red box stays red; otherwise the note's colour takes over.
    if (m_now.color != QLatin1String("red"))
        told += setColor(OperatorNotice::color(kind));
    return told + setLevel(ErrorLine);
}

NotificationBox::Changes NotificationBox::confirmExport(const QString &note)
{
    // Without standing red text, the note simply replaces the box in green.
    if (m_now.color != QLatin1String("red") || m_now.text.isEmpty())
        return tell(QStringLiteral("green"), note);
    // below the red text, which still stands and is still about what it was
    m_now.text += QLatin1Char('\n') + note;
    return Changes{Change::Text} + setLevel(ErrorLine);
}

NotificationBox::Changes NotificationBox::askPause()
{
    // When asked twice, the box under the first question is kept, not the question itself.
    if (m_now.kind != OperatorNotice::Kind::PauseQuestion)
        m_pausedOver = m_now;
    const OperatorNotice::Kind question = OperatorNotice::Kind::PauseQuestion;
    Changes told = setColor(OperatorNotice::color(question));
    return told + notify(question, OperatorNotice::text(question)) + setLevel(ErrorLine);
}

NotificationBox::Changes NotificationBox::pauseAnswered()
{
    if (m_now.kind != OperatorNotice::Kind::PauseQuestion)
        return {};
    // its standing lines stand again, and the same events outdate it
    m_now = m_pausedOver;
    // Without a kind there is no notice to announce, only text, colour and level.
    if (m_now.kind == OperatorNotice::Kind::None)
        return {Change::Text, Change::Color, Change::Level};
    return {Change::Text, Change::Notice, Change::Color, Change::Level};
}
