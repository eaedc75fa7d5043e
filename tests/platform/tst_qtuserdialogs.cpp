/*
 * Checks that QtUserDialogs puts its Qt dialogs over a real, exposed QWindow and that its
 * non-blocking question works. Each blocking kind (message box, open file, folder) runs while a
 * zero-delay timer fires inside the dialog's own modal loop. The timer records the active modal
 * widget's geometry and rejects it. The test then measures the dialog centre against the window
 * centre. The question test follows ask from its immediate return, through the box opening later,
 * to the callback. That callback must not fire if the asker is destroyed or the question
 * withdrawn.
 */
#include "qtuserdialogs.h"
#include "testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

// The real Qt dialogs open over the station's window, not at the screen's
// corner where a station without a window manager would leave them.
class TestQtUserDialogs : public QObject
{
    Q_OBJECT

private slots:
    void opensOverTheStationWindow_data();
    void opensOverTheStationWindow();
    void questionAskedWaitsInNoLoop_data();
    void questionAskedWaitsInNoLoop();
};

void TestQtUserDialogs::opensOverTheStationWindow_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message box") << 0;
    QTest::newRow("open file") << 1;
    QTest::newRow("folder") << 2;
}

void TestQtUserDialogs::opensOverTheStationWindow()
{
    QFETCH(int, kind);
    QWindow station;
    station.setGeometry(300, 200, 640, 480);
    station.show();
    station.requestActivate();
    // Waiting for exposure gives the station an on-screen geometry before any dialog is placed
    // against it.
    QVERIFY(QTest::qWaitForWindowExposed(&station));

    // seen stays an invalid QRect unless the timer saw a dialog, so the isValid check below fails
    // if no dialog ever became modal.
    QRect seen;
    // looks at the dialog while it is up, then closes it as the operator would
    QTimer::singleShot(0, [&] {
        // A QtTest failure inside this lambda only returns from the lambda, not from the test; the
        // isValid check afterwards is what reports it.
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget *dialog = QApplication::activeModalWidget();
        seen = dialog->geometry();
        // Rejecting ends the dialog's exec loop, so the dialogs call below returns; a rejected
        // file or folder dialog yields an empty string.
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
    });
    QtUserDialogs dialogs;
    switch (kind) {
    case 0:
        dialogs.messageBox(QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Text"),
                           QString(), QMessageBox::Ok);
        break;
    case 1:
        QVERIFY(
            dialogs.openFileName(QStringLiteral("Open"), QDir::tempPath(), QString()).isEmpty());
        break;
    default:
        QVERIFY(dialogs.existingDirectory(QStringLiteral("Folder"), QDir::tempPath()).isEmpty());
        break;
    }
    QVERIFY(seen.isValid());
    // QRect::center uses right = left + width - 1: the station at 300,200 640x480 has centre
    // (619,439). A dialog centred at (622,440) gives manhattanLength 3 + 1 = 4 and still passes.
    const QPoint off = seen.center() - station.geometry().center();
    QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("dialog at %1,%2 %3x%4")
                                                        .arg(seen.x())
                                                        .arg(seen.y())
                                                        .arg(seen.width())
                                                        .arg(seen.height())));
}

void TestQtUserDialogs::questionAskedWaitsInNoLoop_data()
{
    QTest::addColumn<int>("press"); // a button clicked, 0: Escape, -1: withdrawn unanswered
    QTest::addColumn<bool>("askerGone");
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("yes") << int(QMessageBox::Yes) << false << QList<int>{QMessageBox::Yes};
    QTest::newRow("no") << int(QMessageBox::No) << false << QList<int>{QMessageBox::No};
    // With only Yes and No on the box, Escape triggers No, so the callback receives No.
    QTest::newRow("escape") << 0 << false << QList<int>{QMessageBox::No};
    // An empty list means the callback must never be called.
    QTest::newRow("the asker gone meanwhile") << int(QMessageBox::Yes) << true << QList<int>{};
    QTest::newRow("withdrawn") << -1 << false << QList<int>{};
}

// The question returns at once; the box opens after the event and its
// answer comes back by the callback, unless the one who asked is gone.
void TestQtUserDialogs::questionAskedWaitsInNoLoop()
{
    QFETCH(int, press);
    QFETCH(bool, askerGone);
    QFETCH(QList<int>, answers);
    QtUserDialogs dialogs;
    QScopedPointer<QObject> asker(new QObject);
    QList<int> answered;
    // The callback appends each answer as an int, so a second answer would show up as an extra
    // list entry.
    dialogs.ask(asker.data(), QMessageBox::Warning, QStringLiteral("Duplicate check"),
                QStringLiteral("Text"), QStringLiteral("Go on?"),
                QMessageBox::Yes | QMessageBox::No,
                [&answered](QMessageBox::StandardButton b) { answered << int(b); });
    // ask must return before any box is modal, so it does not wait in a nested loop.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The box appears only once the event loop runs, which QTRY_VERIFY does while polling.
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr);
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(box->text(), QStringLiteral("Text"));
    QVERIFY(answered.isEmpty());
    // Destroying the asker while its box is up must close the box with no answer, as the next
    // branch checks.
    if (askerGone)
        asker.reset();
    if (press < 0)
        UserDialogs::withdraw(asker.data()); // closes it
    else if (askerGone)
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    else if (press)
        QTest::mouseClick(box->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    // The extra wait lets any late queued callback arrive, so an unwanted answer would fail the
    // comparison.
    QTest::qWait(20);
    QCOMPARE(answered, answers);
}

NUV_TEST_MAIN(TestQtUserDialogs)
#include "tst_qtuserdialogs.moc"
