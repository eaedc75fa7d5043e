/*
 * Shows the station's message boxes, file pickers and progress dialog as parentless widgets, each
 * centred over a visible station window before it opens. The blocking calls wait in exec; ask
 * instead opens an application-modal box on the next event-loop turn and reports the button
 * through a callback, only while its asker still stands. The progress dialog is a single owned
 * object: starting again deletes the one before, and finishing closes it and schedules its
 * deletion.
 */
#include "qtuserdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

QtUserDialogs::~QtUserDialogs()
{
    delete m_progress;
}

namespace
{
// Without a window manager a parentless dialog opens at the screen's corner:
// put it over the station's window instead.
void centreOnStation(QWidget *dialog)
{
    // The focused window comes first; failing that, the first visible top-level window that is not
    // a tooltip or popup; with neither, the dialog stays where it is.
    QWindow *over = QGuiApplication::focusWindow();
    if (!over || !over->isVisible()) {
        over = nullptr;
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible() && w->type() != Qt::ToolTip && w->type() != Qt::Popup) {
                over = w;
                break;
            }
        }
    }
    if (!over)
        return;
    // Sized first so width and height are real; a 300 by 200 dialog over a window centred at (640,
    // 400) moves to (490, 300).
    dialog->adjustSize();
    const QRect frame = over->geometry();
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

QString fileDialog(const QString &caption, const QString &startDir, const QString &filter,
                   QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(nullptr, caption, startDir, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    centreOnStation(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Cancelled gives an empty text; accepted gives the first selected path, or empty when the
    // list is empty.
    return dialog.selectedFiles().value(0);
}
} // namespace

QMessageBox::StandardButton QtUserDialogs::messageBox(QMessageBox::Icon icon, const QString &title,
                                                      const QString &text,
                                                      const QString &informativeText,
                                                      QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    centreOnStation(&box);
    // With standard buttons, exec returns the pressed button's value.
    return QMessageBox::StandardButton(box.exec());
}

void QtUserDialogs::ask(QObject *context, QMessageBox::Icon icon, const QString &title,
                        const QString &text, const QString &informativeText,
                        QMessageBox::StandardButtons buttons,
                        std::function<void(QMessageBox::StandardButton)> answered)
{
    auto *box = new QMessageBox(icon, title, text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    centreOnStation(box);
    // gone with its asker or withdrawn: closed, unanswered
    QPointer<QObject> alive(context ? questionOf(context) : nullptr);
    // Tells a box with no asker, which always answers, from one whose asker is gone, which stays
    // silent.
    const bool bound = context != nullptr;
    if (alive)
        QObject::connect(alive, &QObject::destroyed, box, &QWidget::close);
    QObject::connect(box, &QDialog::finished, box, [box, alive, bound, answered] {
        // closed without a button: the escape button's answer, or none
        QAbstractButton *clicked = box->clickedButton();
        const QMessageBox::StandardButton button =
            clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
        // The link to alive is cut before deleting it, so its destroyed signal does not close the
        // box a second time; the callback then runs once with the button.
        if (alive || !bound) {
            QObject::disconnect(alive, nullptr, box, nullptr);
            delete alive.data();
            answered(button);
        }
    });
    // after the event that asked, as the other dialogs open
    QTimer::singleShot(0, box, [box] { box->open(); });
}

QString QtUserDialogs::existingDirectory(const QString &caption, const QString &startDir)
{
    return fileDialog(caption, startDir, QString(), QFileDialog::Directory,
                      QFileDialog::AcceptOpen);
}

QString QtUserDialogs::openFileName(const QString &caption, const QString &startDir,
                                    const QString &filter)
{
    return fileDialog(caption, startDir, filter, QFileDialog::ExistingFile,
                      QFileDialog::AcceptOpen);
}

QString QtUserDialogs::saveFileName(const QString &caption, const QString &startDir,
                                    const QString &filter)
{
    return fileDialog(caption, startDir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

void QtUserDialogs::progressStarted(const QString &label, int minimum, int maximum)
{
    // A dialog left from an earlier start is replaced, not stacked.
    delete m_progress;
    m_progress = new QProgressDialog(label, QString(), minimum, maximum);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setCancelButton(nullptr);
    // A minimum duration of 0 and the processEvents call let the dialog show and paint before
    // control returns to the caller.
    m_progress->setMinimumDuration(0);
    centreOnStation(m_progress);
    m_progress->setValue(minimum);
    m_progress->show();
    QApplication::processEvents();
}

void QtUserDialogs::progressChanged(int value)
{
    // Before any start there is no dialog and the value is dropped.
    if (m_progress)
        m_progress->setValue(value);
}

void QtUserDialogs::progressFinished()
{
    if (m_progress) {
        // Set to its maximum first so the bar shows full; deleteLater lets events already queued
        // for the dialog finish before it goes.
        m_progress->setValue(m_progress->maximum());
        m_progress->close();
        m_progress->deleteLater();
    }
}
