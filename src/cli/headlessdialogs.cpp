/*
 * Answers the station's dialogs when there is no operator. boxText turns a box into one line in
 * terminal wording. messageBox reports that line on the progress stream and picks a button. Each
 * file dialog returns an empty path and keeps its caption as declined. The progress calls report a
 * label, then percentages by whole tenths. The three progress methods share the label, the range
 * and the last percent, so progressStarted must come before progressChanged for each run.
 */
#include "headlessdialogs.h"

#include "nuvctloutput.h"
#include "terminalwording.h"

namespace
{
// Example: title "Upgrade", text " Done " and an empty informative text give "Upgrade: Done". An
// empty title gives no "title: " prefix.
QString boxText(const QString &title, const QString &text, const QString &informativeText)
{
    QString out = TerminalWording::of(text).trimmed();
    if (!title.isEmpty())
        out = title + QStringLiteral(": ") + out;
    const QString more = TerminalWording::of(informativeText).trimmed();
    if (!more.isEmpty())
        out += QLatin1Char(' ') + more;
    return out;
}
} // namespace

HeadlessDialogs::HeadlessDialogs(NuvctlOutput *out, bool yes) : m_out(out), m_yes(yes) {}

QMessageBox::StandardButton HeadlessDialogs::messageBox(QMessageBox::Icon, const QString &title,
                                                        const QString &text,
                                                        const QString &informativeText,
                                                        QMessageBox::StandardButtons buttons)
{
    const QString shown = boxText(title, text, informativeText);
    // the answers that go on, and those that stop, in the order they are preferred
    const QMessageBox::StandardButton goOn[] = {QMessageBox::Ok, QMessageBox::Yes,
                                                QMessageBox::Apply};
    const QMessageBox::StandardButton stop[] = {QMessageBox::Cancel, QMessageBox::No,
                                                QMessageBox::Abort, QMessageBox::Close};
    // Finds the first stop button offered, in the order of stop: when both Cancel and No are
    // offered, Cancel is taken.
    QMessageBox::StandardButton stopButton = QMessageBox::NoButton;
    for (QMessageBox::StandardButton b : stop)
        if (stopButton == QMessageBox::NoButton && (buttons & b))
            stopButton = b;
    if (stopButton == QMessageBox::NoButton || m_yes) {
        // nothing to choose, or the operator chose in advance
        m_out->progress(shown);
        for (QMessageBox::StandardButton b : goOn)
            if (buttons & b)
                return b;
        // Reached when none of Ok, Yes and Apply is offered. An example is a box with only Cancel
        // under --yes: it is still answered Ok.
        return QMessageBox::Ok;
    }
    // The question is kept for declined(), and the preferred stop button found above is returned.
    m_declined << shown;
    m_out->progress(shown + QStringLiteral(" [declined: run again with --yes to go on]"));
    return stopButton;
}

QString HeadlessDialogs::existingDirectory(const QString &caption, const QString &)
{
    // An empty path stands for a cancelled dialog, and the caption counts as a declined question.
    m_declined << caption;
    return QString();
}

QString HeadlessDialogs::openFileName(const QString &caption, const QString &, const QString &)
{
    m_declined << caption;
    return QString();
}

QString HeadlessDialogs::saveFileName(const QString &caption, const QString &, const QString &)
{
    m_declined << caption;
    return QString();
}

void HeadlessDialogs::progressStarted(const QString &label, int minimum, int maximum)
{
    m_progressLabel = label.trimmed();
    m_minimum = minimum;
    m_maximum = maximum;
    m_lastPercent = -1;
    m_out->progress(m_progressLabel);
}

void HeadlessDialogs::progressChanged(int value)
{
    // An empty or reversed range reports no percentages, and this also keeps the division below
    // from dividing by zero.
    if (m_maximum <= m_minimum)
        return;
    // The arithmetic is widened to 64 bits so that the offset times 100 cannot overflow int.
    // Example: a range of 0..2000 with value 1530 gives 76.
    const int percent = int(qint64(value - m_minimum) * 100 / (m_maximum - m_minimum));
    // a line per tenth, not one per block
    if (percent / 10 == m_lastPercent / 10 && m_lastPercent >= 0)
        return;
    // The first call always reports, because m_lastPercent starts at -1. After 76, the values 77
    // to 79 are dropped and 80 is reported.
    m_lastPercent = percent;
    m_out->percent(m_progressLabel, percent);
}

void HeadlessDialogs::progressFinished()
{
    // Only the label is cleared; the range and the last percent stay until the next
    // progressStarted resets them.
    m_progressLabel.clear();
}
