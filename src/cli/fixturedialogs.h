#pragma once

#include "userdialogs.h"

#include <QStringList>

// The dialogs of one fixture's upgrade in its own thread: nothing is shown
// and nothing is shared with another thread. A box is answered Ok and kept,
// so the fixture's result can say what it told; progress is dropped.
class FixtureDialogs : public UserDialogs
{
public:
    // The boxes shown, as "title: text".
    QStringList shown() const { return m_shown; }

    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title,
                                           const QString &text, const QString &informativeText,
                                           QMessageBox::StandardButtons buttons) override;
    QString existingDirectory(const QString &caption, const QString &startDir) override;
    QString openFileName(const QString &caption, const QString &startDir,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &startDir,
                         const QString &filter) override;
    void progressStarted(const QString &label, int minimum, int maximum) override;
    void progressChanged(int value) override;
    void progressFinished() override;

private:
    QStringList m_shown;
};
