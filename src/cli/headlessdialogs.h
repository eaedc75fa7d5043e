#pragma once

#include "userdialogs.h"

#include <QStringList>

class NuvctlOutput;

// The dialogs of a station without a window: nothing ever waits for an
// operator. A box that only informs is shown on the progress stream and
// answered Ok; a question is answered "go on" when --yes was given, and
// otherwise declined and kept, so the run can stop with the question as its
// message. File dialogs are cancelled; progress goes to the progress stream.
class HeadlessDialogs : public UserDialogs
{
public:
    HeadlessDialogs(NuvctlOutput *out, bool yes);

    // The questions declined, as "title: text".
    QStringList declined() const { return m_declined; }
    void clearDeclined() { m_declined.clear(); }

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
    NuvctlOutput *m_out;
    bool m_yes;
    QStringList m_declined;
    QString m_progressLabel;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_lastPercent = -1;
};
