#include "qtuserdialogs.h"
#include "testenvironment.h"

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
    QVERIFY(QTest::qWaitForWindowExposed(&station));

    QRect seen;
    // looks at the dialog while it is up, then closes it as the operator would
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget *dialog = QApplication::activeModalWidget();
        seen = dialog->geometry();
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
    const QPoint off = seen.center() - station.geometry().center();
    QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("dialog at %1,%2 %3x%4")
                                                        .arg(seen.x())
                                                        .arg(seen.y())
                                                        .arg(seen.width())
                                                        .arg(seen.height())));
}

NUV_TEST_MAIN(TestQtUserDialogs)
#include "tst_qtuserdialogs.moc"
