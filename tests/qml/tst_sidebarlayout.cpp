/*
 * Checks, for each driver profile in the data table, that the main window opens at 1024 by 720 and
 * that five sidebar controls are visible and lie wholly inside it. Each row names a station
 * profile or, with the "fixture:" prefix, a fixture driver. It also holds an optional screenshot
 * name and an optional font to stand in for Helvetica. The scope guard removes that substitution
 * on every way out of the test function. Screenshots are written only when the row names one and
 * NUV_SCREENSHOT_DIR is set.
 */
#include "editorsession.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

// The sidebar in design mode in the real 1024 by 720 window, for each family
// of driver: the details may scroll, but the connection lamp, the mode and
// port buttons and the message line stay whole on the screen.
class TestSidebarLayout : public QObject
{
    Q_OBJECT

private slots:
    void designModeFitsTheWindow_data();
    void designModeFitsTheWindow();
};

void TestSidebarLayout::designModeFitsTheWindow_data()
{
    // An empty driver never occurs; it is either a station profile name or "fixture:" followed by
    // a fixture file name.
    QTest::addColumn<QString>("driver");
    // An empty shot means no screenshot for this row, even when the directory variable is set.
    QTest::addColumn<QString>("shot");
    // An empty font keeps whatever the platform maps Helvetica to.
    QTest::addColumn<QString>("font");
    QTest::newRow("MV1 plain") << "mv1_plain.json"
                               << "16-design-mode-mv1"
                               << "";
    // The "fixture:" prefix sends the rest of the name to EditorSession::fixtureDriver instead of
    // SimStation::profile.
    QTest::newRow("MV1 dimmable with NTC") << "fixture:mv1_ntc.json"
                                           << ""
                                           << "";
    QTest::newRow("MV5 with NTC") << "mv5_ntc_crc.json"
                                  << ""
                                  << "";
    QTest::newRow("MV5 constant voltage") << "mv5_cv.json"
                                          << ""
                                          << "";
    QTest::newRow("MV5HP with NTC") << "mv5hp_triac_crc.json"
                                    << "07-design-mode-mv5hp-ntc"
                                    << "";
    QTest::newRow("MV5HP with NTC, constant voltage") << "mv5hp_ntc_cv.json"
                                                      << "08-design-mode-mv5hp-ntc-cv"
                                                      << "";
    QTest::newRow("unlisted family") << "unlisted_plain.json"
                                     << ""
                                     << "";
    // a station whose Helvetica is a font with taller lines
    QTest::newRow("MV5HP with NTC, taller font") << "mv5hp_triac_crc.json"
                                                 << ""
                                                 << "Open Sans";
    QTest::newRow("MV5HP with NTC, constant voltage, taller font") << "mv5hp_ntc_cv.json"
                                                                   << ""
                                                                   << "Open Sans";
}

void TestSidebarLayout::designModeFitsTheWindow()
{
    QFETCH(QString, driver);
    QFETCH(QString, shot);
    QFETCH(QString, font);
    if (!font.isEmpty()) {
        // A row asking for an uninstalled font is skipped, not failed, and it returns before any
        // substitution exists.
        if (!QFontDatabase().families().contains(font))
            QSKIP("the font is not installed");
        QFont::insertSubstitution(QStringLiteral("Helvetica"), font);
    }
    // The guard runs on every exit, including a failed QVERIFY, so a substituted font never
    // carries over into the next row.
    auto restore = qScopeGuard([] { QFont::removeSubstitutions(QStringLiteral("Helvetica")); });
    const QString fixture = QStringLiteral("fixture:");
    EditorSession s(driver.startsWith(fixture)
                        ? EditorSession::fixtureDriver(driver.mid(fixture.size()))
                        : SimStation::profile(driver));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QQuickWindow *w = s.mainWindow();
    // Every rectangle check below assumes this size, so a different window size fails here first.
    QCOMPARE(w->size(), QSize(1024, 720));
    EditorSession::settle(w);

    const QRectF window(0, 0, w->width(), w->height());
    for (const char *name : {"sidebarIndicatorBox", "portButton", "sidebarModeButton",
                             "sidebarMessage", "modifyButton"}) {
        QQuickItem *it = s.mainItem(name);
        QVERIFY2(it && it->isVisible(), name);
        // The item's own rectangle is mapped to scene coordinates so it can be compared with the
        // window rectangle at the origin.
        const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        // A collapsed item fails on its zero height even if it sits inside the window, and the
        // message names the item and its scene geometry.
        QVERIFY2(r.height() > 0 && window.contains(r),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(QLatin1String(name))
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height())));
    }
    // an empty message line still holds its line
    QVERIFY(s.mainItem("sidebarMessage")->height() >= 12);

    const QString dir = qEnvironmentVariable("NUV_SCREENSHOT_DIR");
    // A screenshot needs both the row's name and the directory, and a failed save only warns, so
    // screenshots never fail the layout test.
    if (!shot.isEmpty() && !dir.isEmpty()) {
        QDir().mkpath(dir);
        if (!EditorSession::saveImage(w, dir + QLatin1Char('/') + shot + QStringLiteral(".png")))
            qWarning("screenshot %s not saved", qPrintable(shot));
    }
}

NUV_TEST_MAIN(TestSidebarLayout)
#include "tst_sidebarlayout.moc"
