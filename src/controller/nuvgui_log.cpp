// The production log of a lot.
#include "nuvgui.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "productionlog.h"

#include <QDateTime>

#include <algorithm>

QString NUVGUI::logFilePath() const
{
    return m_lotRun->logPath();
}

QString NUVGUI::buildLogRow()
{
    return ProductionLog::buildRow(*m_display, verifyProgramming(), QDateTime::currentDateTime());
}

// On failure the reason goes to a standing operator note and, if why is non-null, to the caller;
// success leaves why untouched.
bool NUVGUI::writeLogLine(const QString &line, QString *why)
{
    QString reason;
    if (m_lotRun->writeLine(line, &reason))
        return true;
    reportLogFailure(m_lotRun->logPath(), reason);
    if (why)
        *why = reason;
    return false;
}

void NUVGUI::reportLogFailure(const QString &path, const QString &why)
{
    // a production record that silently goes missing is worse than a stopped line
    reportSaveFailure(QStringLiteral("Production log"), path, why);
}

// The standing note's prefix is what + " NOT written: ". Any clearSaveFailure must pass the same
// what to remove it.
void NUVGUI::reportSaveFailure(const QString &what, const QString &path, const QString &why)
{
    qCWarning(lcController).noquote() << what << "not written:" << path << why;
    standNote(what + QStringLiteral(" NOT written: "), OperatorNotice::Kind::SaveFailed,
              {what, path});
}

void NUVGUI::clearSaveFailure(const QString &what)
{
    mendNote(what + QStringLiteral(" NOT written: "));
}

// Splits the box into lines and replaces each line starting with prefix; if none matches, the new
// line is appended. The new line joins m_standingLines with its kind, so noticeStands and
// noticeEvent keep it. For example, a box "A" followed by two log failures reads "A" and the
// newest failure line.
void NUVGUI::standNote(const QString &prefix, OperatorNotice::Kind kind, const QStringList &args)
{
    const QString line = OperatorNotice::text(kind, args);
    // An empty box gives no lines, not one empty line, so the first note is not preceded by a
    // blank line.
    QStringList lines =
        m_reportFile.isEmpty() ? QStringList() : m_reportFile.split(QLatin1Char('\n'));
    // one line per cause: the newest reason replaces the one before
    bool replaced = false;
    for (QString &l : lines) {
        if (l.startsWith(prefix)) {
            // The old text leaves m_standingLines before being overwritten, so a replaced reason
            // no longer counts as standing.
            m_standingLines.removeAll(l);
            l = line;
            replaced = true;
        }
    }
    if (!replaced)
        lines << line;
    m_standingLines << line;
    m_lineKinds.insert(line, kind);
    // Records that the box now carries a failure, for NoticeRule::outdated to judge later.
    m_notice.predatesFailure = true;
    showBoxText(lines.join(QLatin1Char('\n')));
    setNotificationColor(OperatorNotice::color(kind));
    setNotification(20);
}

void NUVGUI::mendNote(const QString &prefix)
{
    // the cause is gone: its red note goes too, other standing notes stay;
    // what the box said before the failure is past and goes with it
    QStringList lines = m_reportFile.split(QLatin1Char('\n'));
    // If no line matched, the box and its colour are left untouched, so mending a cause that was
    // never shown does nothing.
    const int before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QString &l) { return l.startsWith(prefix); }),
                lines.end());
    if (lines.size() == before)
        return;
    m_standingLines.erase(std::remove_if(m_standingLines.begin(), m_standingLines.end(),
                                         [&](const QString &l) { return l.startsWith(prefix); }),
                          m_standingLines.end());
    // When the mend makes the earlier notice outdated, only the standing lines survive and the
    // notice state is reset.
    if (NoticeRule::outdated(m_notice, NoticeRule::Event::FailureMended)) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const QString &l) { return !m_standingLines.contains(l); }),
                    lines.end());
        m_notice = NoticeRule::Notice();
        // The reset notice still counts as preceding a failure while other standing lines remain.
        m_notice.predatesFailure = !lines.isEmpty();
        m_noticeKind = OperatorNotice::Kind::None;
    }
    const QString text = lines.join(QLatin1Char('\n'));
    showBoxText(text);
    // With lines left, the previous colour is kept, even if it came from the line just removed.
    if (text.isEmpty())
        setNotificationColor(QStringLiteral("transparent"));
    // an empty box shows no error line
    setNotification(text.isEmpty() ? 0 : 20);
}

// Records the kind of notice and the driver it concerns; NoticeRule::outdated compares later
// events against this.
void NUVGUI::markNotice(NoticeRule::Kind kind, const QString &driver)
{
    m_notice.kind = kind;
    m_notice.driver = driver;
}

// Gives "model/barcode", and is empty only when both are empty; a model "M1" with no barcode gives
// "M1/".
QString NUVGUI::driverIdentity() const
{
    if (m_display->barcode().isEmpty() && m_display->modelNumber().isEmpty())
        return QString();
    return m_display->modelNumber() + QLatin1Char('/') + m_display->barcode();
}

// Does nothing unless NoticeRule judges the current notice outdated by this event for this driver.
// Otherwise the box is cut down to its standing lines.
void NUVGUI::noticeEvent(NoticeRule::Event event, const QString &driver)
{
    if (!NoticeRule::outdated(m_notice, event, driver))
        return;
    // the standing failures still hold; the earlier verdict goes
    const QStringList standing = m_standingLines;
    QStringList kept;
    for (const QString &l : m_reportFile.split(QLatin1Char('\n'))) {
        if (standing.contains(l))
            kept << l;
    }
    m_notice = NoticeRule::Notice();
    m_notice.predatesFailure = !kept.isEmpty();
    m_noticeKind = OperatorNotice::Kind::None;
    showBoxText(kept.join(QLatin1Char('\n')));
    // Red whenever any standing line is kept, whatever kinds those lines have.
    setNotificationColor(kept.isEmpty() ? QStringLiteral("transparent") : QStringLiteral("red"));
    setNotification(kept.isEmpty() ? 0 : 20);
}

void NUVGUI::labelNotPrinted(const QString &why)
{
    standNote(QStringLiteral("Label NOT printed: "), OperatorNotice::Kind::LabelNotPrinted, {why});
}

void NUVGUI::printerPortNotOpened(const QString &port, const QString &why)
{
    standNote(QStringLiteral("Label printer port NOT opened: "),
              OperatorNotice::Kind::PrinterPortNotOpened, {port, why});
}

// A printed label clears both the print failure and the port failure; each mendNote returns early
// if its line is absent.
void NUVGUI::labelPrinted()
{
    mendNote(QStringLiteral("Label NOT printed: "));
    mendNote(QStringLiteral("Label printer port NOT opened: "));
}

// For RemoveDriver the stored verdict decides; otherwise the notice kind does. Failing both, any
// standing line whose recorded kind stands is enough; a line with no recorded kind counts as None.
bool NUVGUI::noticeStands() const
{
    const bool stands = m_noticeKind == OperatorNotice::Kind::RemoveDriver
                            ? OperatorNotice::verdictStands(m_noticeVerdict)
                            : OperatorNotice::stands(m_noticeKind);
    if (stands)
        return true;
    for (const QString &l : m_standingLines)
        if (OperatorNotice::stands(m_lineKinds.value(l, OperatorNotice::Kind::None)))
            return true;
    return false;
}

// Replaces the whole box, unlike standNote, which keeps other lines. Only red and orange set the
// notification to 20; every other colour sets 0.
void NUVGUI::tellOperator(const QString &color, const QString &text)
{
    setReportFile(text);
    setNotificationColor(color);
    setNotification(color == QLatin1String("red") || color == QLatin1String("orange") ? 20 : 0);
}

void NUVGUI::tellOperator(OperatorNotice::Kind kind, const QStringList &args)
{
    const QString color = OperatorNotice::color(kind);
    notify(kind, OperatorNotice::text(kind, args));
    setNotificationColor(color);
    setNotification(color == QLatin1String("red") || color == QLatin1String("orange") ? 20 : 0);
}
