#pragma once

#include "userdialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// Dialogs with scripted answers that record what was asked; installed for the
// life of the object.
class ScriptedDialogs : public UserDialogs
{
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::StandardButtons buttons;
    };
    struct Progress {
        QString label;
        int minimum;
        int maximum;
        QList<int> values;
        bool finished = false;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers in order; when none is left a box answers its first button of
    // Ok, Yes, Apply, or else the first it offers.
    QList<QMessageBox::StandardButton> boxAnswers;
    QStringList directoryAnswers;
    QStringList openFileAnswers;
    QStringList saveFileAnswers;

    // When set, every box and file dialog is up as a real application-modal
    // window while this runs (as a hand acts while a dialog is open), then
    // answers as scripted.
    std::function<void()> whileOpen;

    QList<Box> boxes;
    // Called as each box is asked, before it is answered: what stands then.
    std::function<void(const Box &)> onBox;
    QList<Progress> progress;
    int directoryRequests = 0;
    int openFileRequests = 0;
    int saveFileRequests = 0;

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
    void holdOpen();
};
