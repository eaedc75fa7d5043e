/*
 * Holds the installed dialogs, falling back to one static Qt instance, and asks questions later.
 * Each ask makes a named child of the context and schedules the box on it with a zero-delay timer;
 * withdraw deletes those children.
 */
#include "userdialogs.h"

#include "qtuserdialogs.h"

#include <QTimer>

namespace
{
UserDialogs *gInstalled = nullptr;
} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs *UserDialogs::instance()
{
    if (gInstalled)
        return gInstalled;
    static QtUserDialogs qtDialogs;
    return &qtDialogs;
}

void UserDialogs::setInstance(UserDialogs *dialogs)
{
    gInstalled = dialogs;
}

void UserDialogs::ask(QObject *context, QMessageBox::Icon icon, const QString &title,
                      const QString &text, const QString &informativeText,
                      QMessageBox::StandardButtons buttons,
                      std::function<void(QMessageBox::StandardButton)> answered)
{
    QObject *question = questionOf(context);
    // Bound to `question`: when withdraw or the deletion of the context destroys it first, Qt
    // drops the call and `answered` never runs.
    QTimer::singleShot(0, question, [=] {
        question->deleteLater(); // answered: nothing left to withdraw
        // the dialogs in use when it is asked: a test may have put others in meanwhile
        answered(instance()->messageBox(icon, title, text, informativeText, buttons));
    });
}

namespace
{
const char QuestionName[] = "nuv-unanswered-question";
} // namespace

QObject *UserDialogs::questionOf(QObject *context)
{
    auto *question = new QObject(context);
    question->setObjectName(QLatin1String(QuestionName));
    return question;
}

void UserDialogs::withdraw(QObject *context)
{
    if (!context)
        return;
    const auto questions =
        context->findChildren<QObject *>(QLatin1String(QuestionName), Qt::FindDirectChildrenOnly);
    // Only direct children with that name count, so questions asked by the context's own children
    // stay.
    for (QObject *q : questions)
        delete q;
}
