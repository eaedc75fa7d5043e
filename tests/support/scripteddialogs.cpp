/*
 * Stands in for the user's dialogs while installed as the UserDialogs instance. Each request is
 * recorded, held open as a real modal window while whileOpen runs (when set), and then answered
 * from its scripted queue in order. Progress calls become entries of label, range and values.
 */
#include "scripteddialogs.h"

#include <QEventLoop>
#include <QTimer>
#include <QWindow>

ScriptedDialogs::ScriptedDialogs()
{
    UserDialogs::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Uninstalls only if still current, so a newer instance stays installed.
    if (UserDialogs::instance() == this)
        UserDialogs::setInstance(nullptr);
}

QMessageBox::StandardButton ScriptedDialogs::messageBox(QMessageBox::Icon icon,
                                                        const QString &title, const QString &text,
                                                        const QString &informativeText,
                                                        QMessageBox::StandardButtons buttons)
{
    boxes.append({icon, title, text, informativeText, buttons});
    // onBox sees the box before any whileOpen work and before the answer.
    if (onBox)
        onBox(boxes.last());
    holdOpen();
    if (!boxAnswers.isEmpty())
        return boxAnswers.takeFirst();
    // Without a scripted answer, Ok, Yes and Apply are preferred in that order, so Cancel | Yes
    // answers Yes.
    for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Apply})
        if (buttons.testFlag(b))
            return b;
    // Otherwise the lowest set bit wins: No | Cancel answers No, because No has the lower value.
    for (int bit = 0; bit < 32; ++bit)
        if (buttons & (1u << bit))
            return QMessageBox::StandardButton(1u << bit);
    return QMessageBox::NoButton;
}

QString ScriptedDialogs::existingDirectory(const QString &, const QString &)
{
    ++directoryRequests;
    holdOpen();
    // Empty once the scripted answers run out.
    return directoryAnswers.isEmpty() ? QString() : directoryAnswers.takeFirst();
}

QString ScriptedDialogs::openFileName(const QString &, const QString &, const QString &)
{
    ++openFileRequests;
    holdOpen();
    return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
}

QString ScriptedDialogs::saveFileName(const QString &, const QString &, const QString &)
{
    ++saveFileRequests;
    holdOpen();
    return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
}

void ScriptedDialogs::progressStarted(const QString &label, int minimum, int maximum)
{
    Progress p;
    p.label = label;
    p.minimum = minimum;
    p.maximum = maximum;
    progress.append(p);
}

void ScriptedDialogs::progressChanged(int value)
{
    // A value or an end that comes with no started progress is dropped.
    if (!progress.isEmpty())
        progress.last().values.append(value);
}

void ScriptedDialogs::progressFinished()
{
    if (!progress.isEmpty())
        progress.last().finished = true;
}

void ScriptedDialogs::holdOpen()
{
    if (!whileOpen)
        return;
    // a real modal window: the application blocks input to every other window
    QWindow modal;
    modal.setModality(Qt::ApplicationModal);
    modal.setFlags(Qt::Dialog);
    modal.resize(200, 100);
    modal.show();
    QEventLoop loop;
    // Queued at 0 ms, whileOpen runs inside the nested loop after the modal window is shown, so
    // its input meets the blocked windows; quit() then lets the window close.
    QTimer::singleShot(0, &loop, [&] {
        whileOpen();
        loop.quit();
    });
    loop.exec();
    modal.close();
}
