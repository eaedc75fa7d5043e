#include "qtuserdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

QtUserDialogs::~QtUserDialogs()
{
    delete m_progress;
}

QMessageBox::StandardButton QtUserDialogs::messageBox(QMessageBox::Icon icon, const QString &title,
                                                      const QString &text,
                                                      const QString &informativeText,
                                                      QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    return QMessageBox::StandardButton(box.exec());
}

QString QtUserDialogs::existingDirectory(const QString &caption, const QString &startDir)
{
    return QFileDialog::getExistingDirectory(nullptr, caption, startDir);
}

QString QtUserDialogs::openFileName(const QString &caption, const QString &startDir,
                                    const QString &filter)
{
    return QFileDialog::getOpenFileName(nullptr, caption, startDir, filter);
}

QString QtUserDialogs::saveFileName(const QString &caption, const QString &startDir,
                                    const QString &filter)
{
    return QFileDialog::getSaveFileName(nullptr, caption, startDir, filter);
}

void QtUserDialogs::progressStarted(const QString &label, int minimum, int maximum)
{
    delete m_progress;
    m_progress = new QProgressDialog(label, QString(), minimum, maximum);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(minimum);
    m_progress->show();
    QApplication::processEvents();
}

void QtUserDialogs::progressChanged(int value)
{
    if (m_progress)
        m_progress->setValue(value);
}

void QtUserDialogs::progressFinished()
{
    if (m_progress) {
        m_progress->setValue(m_progress->maximum());
        m_progress->close();
        m_progress->deleteLater();
    }
}
