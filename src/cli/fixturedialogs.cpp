/*
 * Answers every dialog of a fixture's upgrade without showing anything: a message box is recorded
 * as one line in m_shown and answered Ok, each file dialog returns an empty string, and the
 * progress calls do nothing.
 */
#include "fixturedialogs.h"

QMessageBox::StandardButton FixtureDialogs::messageBox(QMessageBox::Icon, const QString &title,
                                                       const QString &text,
                                                       const QString &informativeText,
                                                       QMessageBox::StandardButtons)
{
    // The title comes first, then the text and the informative text with their runs of whitespace
    // collapsed. The whole line is trimmed, so an empty informative text leaves no trailing space.
    m_shown << QStringLiteral("%1: %2 %3")
                   .arg(title, text.simplified(), informativeText.simplified())
                   .trimmed();
    return QMessageBox::Ok;
}

QString FixtureDialogs::existingDirectory(const QString &, const QString &)
{
    return QString();
}

QString FixtureDialogs::openFileName(const QString &, const QString &, const QString &)
{
    return QString();
}

QString FixtureDialogs::saveFileName(const QString &, const QString &, const QString &)
{
    return QString();
}

void FixtureDialogs::progressStarted(const QString &, int, int) {}

void FixtureDialogs::progressChanged(int) {}

void FixtureDialogs::progressFinished() {}
