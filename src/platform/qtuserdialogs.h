/*
 * Declares the concrete dialogs that UserDialogs::instance() falls back to when none are
 * installed. They override all seven pure methods of the interface, and ask as well, and keep one
 * progress dialog that the three progress calls share.
 */
#pragma once

#include "userdialogs.h"

#include <QPointer>

class QProgressDialog;

// The real Qt dialogs.
class QtUserDialogs : public UserDialogs
{
public:
    ~QtUserDialogs() override;

    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title,
                                           const QString &text, const QString &informativeText,
                                           QMessageBox::StandardButtons buttons) override;
    // An application-modal box that waits in no loop of its own.
    void ask(QObject *context, QMessageBox::Icon icon, const QString &title, const QString &text,
             const QString &informativeText, QMessageBox::StandardButtons buttons,
             std::function<void(QMessageBox::StandardButton)> answered) override;
    QString existingDirectory(const QString &caption, const QString &startDir) override;
    QString openFileName(const QString &caption, const QString &startDir,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &startDir,
                         const QString &filter) override;
    void progressStarted(const QString &label, int minimum, int maximum) override;
    void progressChanged(int value) override;
    void progressFinished() override;

private:
    // A QPointer, so it reads null once the dialog it points to has been deleted, whoever deleted
    // it.
    QPointer<QProgressDialog> m_progress;
};
