#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QObject;

// Every modal box, file dialog and progress dialog the back end shows goes
// through this interface. The default shows the real Qt dialogs; tests install
// scripted answers so that nothing ever blocks on a dialog.
class UserDialogs
{
public:
    virtual ~UserDialogs();

    virtual QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title,
                                                   const QString &text,
                                                   const QString &informativeText,
                                                   QMessageBox::StandardButtons buttons) = 0;
    // The same question, asked after the event that wants it and never inside
    // it: returns at once, and `answered` gets the button later, unless
    // `context` is gone by then. By default the box of the dialogs in use then.
    virtual void ask(QObject *context, QMessageBox::Icon icon, const QString &title,
                     const QString &text, const QString &informativeText,
                     QMessageBox::StandardButtons buttons,
                     std::function<void(QMessageBox::StandardButton)> answered);
    // The questions `context` asked and that are not answered yet are moot:
    // closed unanswered, their `answered` never called.
    static void withdraw(QObject *context);
    // Empty text when cancelled.
    virtual QString existingDirectory(const QString &caption, const QString &startDir) = 0;
    virtual QString openFileName(const QString &caption, const QString &startDir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &startDir,
                                 const QString &filter) = 0;

    // A window-modal progress dialog without a cancel button.
    virtual void progressStarted(const QString &label, int minimum, int maximum) = 0;
    virtual void progressChanged(int value) = 0;
    virtual void progressFinished() = 0;

    // The dialogs in use; the Qt ones unless a test installed others.
    static UserDialogs *instance();
    // Takes no ownership; nullptr restores the Qt dialogs.
    static void setInstance(UserDialogs *dialogs);

protected:
    // A question's life: a child of the asker, gone when answered or withdrawn.
    static QObject *questionOf(QObject *context);
};
