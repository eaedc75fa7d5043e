/*
 * Drives the driver program editor in the real main window against a simulated driver, by clicks
 * and key presses through EditorSession. It then checks what ends up in the simulator's fields and
 * command log. Each test builds its own session from a station profile or fixture driver and opens
 * the editor. It changes values, then ends with Program, Cancel, Escape, Return or the window's
 * close, often waiting up to 20 seconds for the read-back to reach the sidebar. Calling clearLog
 * just before the ending action limits each writes() check to that action.
 */
#include "drivercommand.h"
#include "driversimulator.h"
#include "editorsession.h"
#include "nuvgui.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The driver program editor in the real window on a simulated driver, by
// clicks and key presses: what "Program" leaves in the driver, and what
// "  Cancel  " does not.
class TestTrimDialog : public QObject
{
    Q_OBJECT

private slots:
    void mv5CurrentIsProgrammedAndShown();
    void chosenDimmerIsProgrammed();
    void changedDimmerValueProgramsFunction65535();
    void mv1ShowsRangeAndNtcChart();
    void cancelWritesNothing();
    void keysAndPlace();
    void swappedDriverGetsNothing();
    void typedValueIsClamped_data();
    void typedValueIsClamped();
    void programmedOnlyOnceVerified_data();
    void programmedOnlyOnceVerified();
    void valueTheDriverKeepsIsShownInRed();

private:
    // how an entry in a spin box is made and ended
    enum Entry { Typed, Pasted, FocusLeaves };
    // Starts v at -1, so -1 comes back whenever fieldValue leaves it unset.
    static int field(EditorSession &s, const char *name);
    // Returns the command log filtered to the six write commands, keeping their order and any
    // repeats.
    static QVector<quint8> writes(EditorSession &s);
    // Records, as the box is asked, whether the verification read had ended.
    static void watchBox(EditorSession &s, bool *verifiedFirst);
};

// Replaces the session's onBox hook. The lambda keeps the raw pointer, so the caller's bool must
// outlive the session; both callers declare it before the session for that reason.
void TestTrimDialog::watchBox(EditorSession &s, bool *verifiedFirst)
{
    auto *gui = s.root()->findChild<NUVGUI *>(QStringLiteral("nuvGui"));
    DriverSimulator *sim = s.sim();
    *verifiedFirst = false;
    s.dialogs().onBox = [gui, sim, verifiedFirst](const ScriptedDialogs::Box &) {
        const QVector<quint8> log = sim->commandLog();
        // Only the last transfer write counts. indexOf from that slot finds WRITEXFER itself
        // never, and returns -1 when no READSOFTSTART follows, so "> lastWrite" holds only when a
        // read came after the write.
        const int lastWrite = log.lastIndexOf(DriverCommand::WRITEXFER);
        *verifiedFirst = gui && !gui->fixtureController()->verifyPending() && lastWrite >= 0 &&
                         log.indexOf(DriverCommand::READSOFTSTART, lastWrite) > lastWrite;
    };
}

int TestTrimDialog::field(EditorSession &s, const char *name)
{
    int v = -1;
    s.sim()->driver().fieldValue(QLatin1String(name), &v);
    return v;
}

QVector<quint8> TestTrimDialog::writes(EditorSession &s)
{
    QVector<quint8> out;
    for (quint8 c : s.sim()->commandLog())
        if (c == DriverCommand::WRITECURRENT || c == DriverCommand::WRITEVOLT ||
            c == DriverCommand::WRITENTC || c == DriverCommand::WRITEXFER ||
            c == DriverCommand::WRITESOFTSTART || c == DriverCommand::WRITEMODEL)
            out << c;
    return out;
}

void TestTrimDialog::mv5CurrentIsProgrammedAndShown()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    // The sidebar shows the profile's starting current before any edit.
    QCOMPARE(s.sidebar()->property("currentText").toString(), QStringLiteral("1050 mA"));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QCOMPARE(s.editor()->title(), QStringLiteral("Program Driver"));
    // With the analog chart shown, the editor takes the full window width.
    QCOMPARE(s.editor()->width(), 1024);

    // the driver holds the log curve: its chart is drawn once and idle ticks keep it
    QQuickItem *chart = s.editorItem("analogChart");
    QVERIFY(chart && chart->isVisible());
    QVERIFY(!s.editorItem("ntcChart")->isVisible());
    QVERIFY(!s.editorItem("highRange")->isVisible());
    QCOMPARE(s.editorItem("rangeCaption")->property("text").toString(),
             QStringLiteral("(600 mA to 1200 mA)"));
    // The draw count is taken here and compared after at least three more ticks, so idle ticks
    // must not redraw the chart.
    const int drawn = chart->property("drawCount").toInt();
    QVERIFY(drawn >= 1);
    QObject *dlg = s.editor();
    const int ticks = dlg->property("tickCount").toInt();
    QTRY_VERIFY(dlg->property("tickCount").toInt() >= ticks + 3);
    QCOMPARE(chart->property("drawCount").toInt(), drawn);

    // a new minimum output redraws the curve at the next tick
    QVERIFY(s.typeInto(s.editorItem("outMinSpin"), QStringLiteral("5")));
    // One edit must give exactly one redraw, not several.
    QTRY_COMPARE(chart->property("drawCount").toInt(), drawn + 1);
    QCOMPARE(s.editorItem("minThrText")->property("text").toString(), QStringLiteral("1.50 V"));

    // a current below half the range: "Program" right away writes nothing,
    // and the next tick disables it
    QQuickItem *program = s.editorItem("programButton");
    s.sim()->clearLog();
    // Passing false leaves the entry unconfirmed, with no Return, so Program is clicked while the
    // text is still being edited.
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("500"), false));
    // 500 lies below the 600 mA floor in the range caption, so this click must neither write nor
    // close the editor.
    EditorSession::click(program);
    QVERIFY(s.editor() != nullptr && s.editor()->isVisible());
    QTRY_VERIFY(!program->isEnabled());
    QCOMPARE(writes(s), QVector<quint8>());
    QCOMPARE(s.editorItem("currentMessage")->property("text").toString(),
             QStringLiteral("Please enter a current from: 600 mA to 1200 mA"));
    // click reports failure on the now disabled button.
    QVERIFY(!EditorSession::click(program));

    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("700")));
    QTRY_VERIFY(program->isEnabled());
    // a value typed but not confirmed with Return still counts
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("1000"), false));
    // The log is cleared after the edits, so writes() below sees only the programming run.
    s.sim()->clearLog();
    QVERIFY(EditorSession::click(program));
    QTRY_VERIFY(s.editor() == nullptr);

    // written, read back and shown
    QTRY_VERIFY_WITH_TIMEOUT(
        s.sidebar()->property("currentText").toString() == QLatin1String("1000 mA"), 20000);
    QCOMPARE(field(s, "oprCurr"), 1000);
    QVERIFY(writes(s).contains(DriverCommand::WRITECURRENT));
    QVERIFY(s.sim()->commandLog().contains(DriverCommand::READCURRENT));
    // the log curve stays, with its new minimum: 5 % of 1000 mA of 1200 mA
    QCOMPARE(field(s, "xferAnalogFunctionNum"), 3);
    // Worked through: 5 % of 1000 mA is 50 mA, and 50 over 1200 times 10000 is 416.7, which rounds
    // to 417.
    QCOMPARE(field(s, "transfer.xferAnalogOutputMin"), 417);
    // the soft-start group's copy too, which the read takes last
    QCOMPARE(field(s, "softStart.xferAnalogOutputMin"), 417);
    // Exactly one message box follows the programming run.
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs().boxes.size(), 1, 20000);
}

void TestTrimDialog::chosenDimmerIsProgrammed()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5hp_triac_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));

    QVERIFY(EditorSession::click(s.editorItem("triacChoice")));
    QTRY_VERIFY(s.editorItem("triacChart")->isVisible());
    QVERIFY(!s.editorItem("analogChart")->isVisible());
    // the driver's function 1 is not in the list: the factory default entry is chosen
    QQuickItem *combo = s.editorItem("curveCombo");
    // Index 4 is the factory default entry. chooseInList moves by a relative step, so -4 from here
    // lands on index 0.
    QCOMPARE(combo->property("currentIndex").toInt(), 4);
    QVERIFY(s.editorItem("maxThrSpin")->isVisible());

    // the first dimmer: a leading-edge one whose values are not editable
    QVERIFY(EditorSession::chooseInList(combo, -4));
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 0);
    // A fixed dimmer hides the spin box and shows its value as text instead.
    QTRY_VERIFY(!s.editorItem("maxThrSpin")->isVisible());
    QCOMPARE(s.editorItem("maxThrText")->property("text").toString(), QStringLiteral("150°"));
    QVERIFY(s.editorItem("leadingEdge")->property("checked").toBool());
    QVERIFY(!s.editorItem("leadingEdge")->isEnabled());
    QObject *triac = s.editorItem("triacChart");
    const int drawn = triac->property("drawCount").toInt();
    // With three ticks and no edit, triacChangedByHand must stay false and the chart must not be
    // redrawn.
    QTRY_VERIFY(s.editor()->property("tickCount").toInt() >= 3);
    QVERIFY(!s.editor()->property("triacChangedByHand").toBool());
    QCOMPARE(triac->property("drawCount").toInt(), drawn);

    s.sim()->clearLog();
    QVERIFY(EditorSession::click(s.editorItem("programButton")));
    QTRY_VERIFY_WITH_TIMEOUT(field(s, "xferTriacFunctionNum") == 0x65, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        s.sidebar()->property("triacText").toString() == QLatin1String("MFG Specific"), 20000);
    // 150 and 30 degrees, 20 and 25: whole counts
    QCOMPARE(field(s, "xferTriacSetpointMax"), 8333);
    QCOMPARE(field(s, "xferTriacSetpointMin"), 1667);
    QCOMPARE(field(s, "xferTriacShutdownOff"), 1111);
    QCOMPARE(field(s, "xferTriacShutdownOn"), 1389);
}

void TestTrimDialog::changedDimmerValueProgramsFunction65535()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5hp_triac_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(EditorSession::click(s.editorItem("triacChoice")));
    QQuickItem *combo = s.editorItem("curveCombo");
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 4);

    // the user-programmed 65534 entry, then one of its values changed
    QVERIFY(EditorSession::chooseInList(combo, -1));
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 3);
    // Trailing edge is set by hand first, so the jump below can show that a leading-edge entry
    // overrides it.
    QVERIFY(EditorSession::click(s.editorItem("trailingEdge")));
    QVERIFY(!s.editor()->property("leadingEdge").toBool());
    // a leading-edge dimmer from the list shows its edge after the operator's choice
    QVERIFY(EditorSession::chooseInList(combo, -3));
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 0);
    QTRY_VERIFY(s.editorItem("leadingEdge")->property("checked").toBool());
    QVERIFY(!s.editorItem("trailingEdge")->property("checked").toBool());
    // Back to index 3 from 0. Only the typed 150 afterwards marks the values as changed by hand,
    // and that change is what the expected function number 65535 depends on.
    QVERIFY(EditorSession::chooseInList(combo, 3));
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 3);
    QVERIFY(s.typeInto(s.editorItem("maxThrSpin"), QStringLiteral("150")));
    QTRY_VERIFY(s.editor()->property("triacChangedByHand").toBool());
    QVERIFY(EditorSession::click(s.editorItem("programButton")));
    QTRY_VERIFY_WITH_TIMEOUT(field(s, "xferTriacFunctionNum") == 65535, 20000);
    QCOMPARE(field(s, "xferTriacSetpointMax"), 8333);
}

void TestTrimDialog::mv1ShowsRangeAndNtcChart()
{
    EditorSession s(EditorSession::fixtureDriver(QStringLiteral("mv1_ntc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QQuickItem *high = s.editorItem("highRange");
    QQuickItem *low = s.editorItem("lowRange");
    QVERIFY(high->isVisible() && low->isVisible());
    QVERIFY(low->property("checked").toBool());
    QCOMPARE(low->property("text").toString(), QStringLiteral("Low (24 V) (175 to 350 mA)"));
    QCOMPARE(s.editorItem("rangeCaption")->property("text").toString(),
             low->property("text").toString());
    QVERIFY(!s.editorItem("analogChart")->isVisible());
    QQuickItem *ntc = s.editorItem("ntcChart");
    QVERIFY(ntc->isVisible());
    QCOMPARE(s.editor()->width(), 1024);
    // The chart is first drawn from the NTC thresholds the fixture driver holds; only the last
    // element follows ntcMinSpin here.
    QCOMPARE(ntc->property("drawnKey").toString(), QStringLiteral("[10000,4700,2200,20]"));

    // the chart follows the thresholds within a tick
    QVERIFY(s.typeInto(s.editorItem("ntcMinSpin"), QStringLiteral("40")));
    QTRY_COMPARE(ntc->property("drawnKey").toString(), QStringLiteral("[10000,4700,2200,40]"));

    // High takes its caption; disabling NTC takes the chart away
    QVERIFY(EditorSession::click(high));
    QTRY_COMPARE(s.editorItem("rangeCaption")->property("text").toString(),
                 high->property("text").toString());
    QQuickItem *fn = s.editorItem("ntcCombo");
    // One step up in the NTC list disables NTC. The test then expects the chart gone, the editor
    // narrowed to 480 and the threshold spin disabled.
    QVERIFY(EditorSession::chooseInList(fn, -1));
    QTRY_VERIFY(!ntc->isVisible());
    QTRY_COMPARE(s.editor()->width(), 480);
    QVERIFY(!s.editorItem("ntcMinSpin")->isEnabled());
}

void TestTrimDialog::cancelWritesNothing()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("900")));
    // The log is cleared after typing, so any write seen below comes from Cancel or from what
    // follows it.
    s.sim()->clearLog();
    QVERIFY(EditorSession::click(s.editorItem("cancelButton")));
    QTRY_VERIFY(s.editor() == nullptr);
    QVERIFY(s.mainWindow()->isVisible());
    // the watch goes on probing; nothing is written
    const int probes = s.sim()->countOf(DriverCommand::READFW);
    QTRY_VERIFY(s.sim()->countOf(DriverCommand::READFW) >= probes + 4);
    QCOMPARE(writes(s), QVector<quint8>());
    // 1050 is the profile's starting current, the same value the sidebar shows at start.
    QCOMPARE(field(s, "oprCurr"), 1050);
    QCOMPARE(s.sidebar()->property("currentText").toString(), QStringLiteral("1050 mA"));

    // the window's own close button neither
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("900")));
    // close() acts as the window's own title-bar close button.
    s.editor()->close();
    QTRY_VERIFY(s.editor() == nullptr);
    const int more = s.sim()->countOf(DriverCommand::READFW);
    QTRY_VERIFY(s.sim()->countOf(DriverCommand::READFW) >= more + 4);
    QCOMPARE(writes(s), QVector<quint8>());
}

// The editor opens centred on the window; Escape leaves it as "  Cancel  "
// does; Return ending a typed value only ends the entry, and elsewhere is "Program".
void TestTrimDialog::keysAndPlace()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QQuickWindow *main = s.mainWindow();
    // The window is moved off the origin first, so centring is checked against a real offset.
    main->setPosition(40, 30);
    QTRY_COMPARE(main->position(), QPoint(40, 30));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    const QRect outer = main->geometry();
    const QRect editor = s.editor()->geometry();
    QCOMPARE(editor.center().x(), outer.center().x());
    QCOMPARE(editor.center().y(), outer.center().y());

    s.sim()->clearLog();
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("900")));
    // Return from typeInto ended only the entry, so after 100 ms the editor must still be open.
    QTest::qWait(100);
    QVERIFY(s.editor() != nullptr && s.editor()->isVisible());
    // The QPointer guards the release, since the editor may already be gone after the press.
    QPointer<QQuickWindow> editorAlive(s.editor());
    QTest::keyPress(editorAlive.data(), Qt::Key_Escape);
    if (editorAlive && editorAlive->isVisible())
        QTest::keyRelease(editorAlive.data(), Qt::Key_Escape);
    QTRY_VERIFY(s.editor() == nullptr);
    const int probes = s.sim()->countOf(DriverCommand::READFW);
    QTRY_VERIFY(s.sim()->countOf(DriverCommand::READFW) >= probes + 3);
    QCOMPARE(writes(s), QVector<quint8>());
    QCOMPARE(field(s, "oprCurr"), 1050);

    // no field being typed into: Return programs what the editor shows. While
    // "Driver Programmed..." is up the driver stays shown and the blue
    // "Programming Connected Driver" is gone behind it.
    QStringList modelsBehind;
    QList<QColor> notesBehind;
    // whileOpen runs while the message box is up. It samples the sidebar model text and the note
    // colour twelve times, about 1.2 s in all, and the screenshot is optional.
    s.dialogs().whileOpen = [&] {
        for (int i = 0; i < 12; ++i) {
            QTest::qWait(100);
            modelsBehind << s.sidebar()->property("modelText").toString();
            notesBehind << s.mainItem("noteRect")->property("color").value<QColor>();
        }
        const QString dir = qEnvironmentVariable("NUV_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            EditorSession::saveImage(s.mainWindow(),
                                     dir + QStringLiteral("/26-behind-driver-programmed.png"));
    };
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QPointer<QQuickWindow> open(s.editor());
    // The editor is freshly opened with no field being typed into, so Return acts as Program.
    QTest::keyPress(open.data(), Qt::Key_Return);
    if (open)
        QTest::keyRelease(open.data(), Qt::Key_Return);
    QTRY_VERIFY(s.editor() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!writes(s).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs().boxes.size(), 1, 20000);
    QVERIFY(s.dialogs().boxes.first().text.startsWith(
        QLatin1String("Driver Programmed with new output values")));
    QCOMPARE(modelsBehind.size(), 12);
    for (const QString &m : qAsConst(modelsBehind))
        QVERIFY2(!m.startsWith(QLatin1String("Searching")), qPrintable(modelsBehind.join('|')));
    for (const QColor &c : qAsConst(notesBehind))
        QVERIFY2(c != QColor("blue"), qPrintable(c.name()));
    // Nothing was edited, so the programmed current is still the driver's own 1050.
    QCOMPARE(field(s, "oprCurr"), 1050);
    // no lot: the lot's parameters stay empty, not the editor's program
    QCOMPARE(s.mainItem("lotCurrentValue")->property("text").toString(), QString());
    QCOMPARE(s.mainItem("lotVoltageValue")->property("text").toString(), QString());
}

void TestTrimDialog::swappedDriverGetsNothing()
{
    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(s.typeInto(s.editorItem("currentSpin"), QStringLiteral("900")));

    // another driver of the same model is plugged while the editor is open
    DriverProfile other = SimStation::profile(QStringLiteral("mv5_ntc_crc.json"));
    // Same model with a different barcode, so the editor must notice that the driver is not the
    // one it opened on.
    other.barcode = QStringLiteral("VQWB82405A00999");
    s.sim()->unplug();
    // The test waits for the indicator title to report the driver gone before replugging, so the
    // station sees two separate drivers.
    QTRY_VERIFY_WITH_TIMEOUT(s.sidebar()
                                 ->property("indicator")
                                 .value<QObject *>()
                                 ->property("title")
                                 .toString()
                                 .startsWith(QLatin1String("Driver Not")),
                             20000);
    s.sim()->replug(other);
    // The new barcode in the sidebar shows the replacement was read before Program is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(s.sidebar()->property("barcodeText").toString() == other.barcode,
                             20000);
    s.sim()->clearLog();
    QVERIFY(EditorSession::click(s.editorItem("programButton")));
    QTRY_VERIFY(s.editor() == nullptr);
    QCOMPARE(s.sidebar()->property("messageText").toString(),
             QStringLiteral("Driver changed: program not written"));
    const int probes = s.sim()->countOf(DriverCommand::READFW);
    QTRY_VERIFY(s.sim()->countOf(DriverCommand::READFW) >= probes + 4);
    // No write may reach the replacement driver, checked only after four more probes have passed.
    QCOMPARE(writes(s), QVector<quint8>());
    QCOMPARE(field(s, "oprCurr"), 1050);
}

void TestTrimDialog::typedValueIsClamped_data()
{
    // In each row, entry is the text put in and how is one of Entry. value is the spin value
    // expected both during and after the entry, and shown is the text expected once the entry
    // ends.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("how");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above the maximum") << QStringLiteral("9.5") << int(Typed) << 8.7 << "8.70 V";
    QTest::newRow("two digits above") << QStringLiteral("12") << int(Typed) << 8.7 << "8.70 V";
    QTest::newRow("just above") << QStringLiteral("8.9") << int(Typed) << 8.7 << "8.70 V";
    // 0.3 is raised to 1.5, the minimum threshold that forms the spin's lower bound.
    QTest::newRow("below the other threshold")
        << QStringLiteral("0.3") << int(Typed) << 1.5 << "1.50 V";
    QTest::newRow("inside") << QStringLiteral("7.25") << int(Typed) << 7.25 << "7.25 V";
    QTest::newRow("pasted") << QStringLiteral("9.5") << int(Pasted) << 8.7 << "8.70 V";
    QTest::newRow("focus moves on") << QStringLiteral("12") << int(FocusLeaves) << 8.7 << "8.70 V";
}

// An isolated driver's programmable curve: the maximum threshold runs from
// the minimum threshold (1.5 V) to 8.7 V.
void TestTrimDialog::typedValueIsClamped()
{
    QFETCH(QString, entry);
    QFETCH(int, how);
    QFETCH(double, value);
    QFETCH(QString, shown);
    EditorSession s(EditorSession::fixtureDriver(QStringLiteral("isolated_programmable.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QQuickItem *spin = s.editorItem("maxThrSpin");
    QVERIFY(spin && spin->isVisible());
    QCOMPARE(spin->property("minimumValue").toDouble(), 1.5);
    QCOMPARE(spin->property("maximumValue").toDouble(), 8.7);
    QCOMPARE(spin->property("value").toDouble(), 8.0);

    QQuickWindow *w = s.editor();
    if (how == Pasted) {
        QGuiApplication::clipboard()->setText(entry);
        // The box is clicked 30 % across at mid-height to focus it, then select-all and paste
        // replace its text.
        QVERIFY(EditorSession::click(spin, QPointF(spin->width() * 0.3, spin->height() / 2)));
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    } else {
        // Passing false means no Return, so the entry is still open for the checks below.
        QVERIFY(s.typeInto(spin, entry, false));
    }
    // the value follows the keys, clamped; the text stays as typed meanwhile
    QCOMPARE(spin->property("value").toDouble(), value);
    // While the entry is open, __text still holds the raw input, for example "12" while value
    // already reads 8.7.
    QCOMPARE(spin->property("__text").toString(), entry);

    // FocusLeaves ends the entry by clicking another spin box, and the other ways press Return.
    if (how == FocusLeaves) {
        QQuickItem *other = s.editorItem("outMinSpin");
        QVERIFY(EditorSession::click(other, QPointF(other->width() * 0.3, other->height() / 2)));
        QTRY_VERIFY(!spin->hasActiveFocus());
    } else {
        QTest::keyClick(w, Qt::Key_Return);
    }
    // After the entry ends, the text is rebuilt from the clamped value with two decimals and the
    // unit, so "12" becomes "8.70 V".
    QCOMPARE(spin->property("__text").toString(), shown);
    QCOMPARE(spin->property("value").toDouble(), value);
    // and it is what the editor keeps for the driver
    QTRY_COMPARE(
        s.editor()->property("editedAnalog").value<QJSValue>().property("maxThr").toNumber(),
        value);
}

void TestTrimDialog::programmedOnlyOnceVerified_data()
{
    QTest::addColumn<QString>("copies");
    // copiesFromName turns these names into the profile's copies setting.
    QTest::newRow("the soft-start group keeps its own copies") << "separate";
    QTest::newRow("the groups share their copies") << "shared";
}

// High chosen on an MV1: the driver ends holding it in every group that
// carries the range, and the window says "programmed" only once the
// verification read has found it there.
void TestTrimDialog::programmedOnlyOnceVerified()
{
    QFETCH(QString, copies);
    DriverProfile p = EditorSession::fixtureDriver(QStringLiteral("mv1_ntc.json"));
    // An unknown copies name fails here, before any session exists.
    QVERIFY(DriverProfile::copiesFromName(copies, &p.copies));
    bool verifiedFirst = false; // outlives the session, whose dialogs set it
    EditorSession s(p);
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QCOMPARE(s.sidebar()->property("voltageText").toString(), QStringLiteral("Low (24 V)"));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(EditorSession::click(s.editorItem("highRange")));
    QTRY_VERIFY(s.editorItem("highRange")->property("checked").toBool());

    // The hook is installed just before Program, so only this run's box is judged.
    watchBox(s, &verifiedFirst);
    s.sim()->clearLog();
    QVERIFY(EditorSession::click(s.editorItem("programButton")));
    QTRY_VERIFY(s.editor() == nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs().boxes.size(), 1, 20000);
    QVERIFY(s.dialogs().boxes.first().text.startsWith(
        QLatin1String("Driver Programmed with new output values... \n")));
    QVERIFY2(verifiedFirst, "\"programmed\" before the verification read ended");
    QVERIFY(writes(s).contains(DriverCommand::WRITESOFTSTART));
    // In both copies modes, all three range fields must hold 2 after High is programmed.
    for (const char *copy : {"voltage.range", "current.range", "softStart.range"})
        QVERIFY2(field(s, copy) == 2, copy);
    // the driver's own engineering values stay as they were
    QCOMPARE(field(s, "softStartCurr"), 30);
    QCOMPARE(field(s, "thermalStbyDly"), 5000);

    QTRY_COMPARE_WITH_TIMEOUT(s.sidebar()->property("voltageText").toString(),
                              QStringLiteral("High (36 V)"), 20000);
    QVERIFY(!s.mainItem("errorText")->isVisible() ||
            s.mainItem("errorText")->property("text").toString().isEmpty());
    QVERIFY(s.mainItem("noteRect")->property("color").value<QColor>() != QColor("red"));
    // the editor opens on what the driver now holds
    QTest::qWait(300);
    // Reopening shows whether the editor is built from what the driver now holds.
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(s.editorItem("highRange")->property("checked").toBool());
    QVERIFY(EditorSession::click(s.editorItem("cancelButton")));
    QTRY_VERIFY(s.editor() == nullptr);
}

// A driver that keeps the soft-start group's minimum output: no "programmed",
// the verdict in red in the window's notification box, naming the value.
void TestTrimDialog::valueTheDriverKeepsIsShownInRed()
{
    bool verifiedFirst = false; // outlives the session, whose dialogs set it
    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    // The rule is injected after start, so the first read finds the driver unchanged.
    QVERIFY2(s.sim()->inject(QStringLiteral("keep:field=softStart.xferAnalogOutputMin"), &error),
             qPrintable(error));
    QVERIFY2(s.openEditor(&error), qPrintable(error));
    QVERIFY(s.typeInto(s.editorItem("outMinSpin"), QStringLiteral("5")));
    watchBox(s, &verifiedFirst);
    s.sim()->clearLog();
    QVERIFY(EditorSession::click(s.editorItem("programButton")));
    QTRY_VERIFY(s.editor() == nullptr);

    QQuickItem *note = s.mainItem("errorText");
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible() && note->property("text").toString().contains(
                                                      QLatin1String("xferAnalogOutputMin")),
                             20000);
    QCOMPARE(note->property("text").toString(),
             QStringLiteral("Programming Error, read check failed!! \n"
                            "The driver did not take: xferAnalogOutputMin"));
    QCOMPARE(s.mainItem("noteRect")->property("color").value<QColor>(), QColor("red"));
    QVERIFY(writes(s).contains(DriverCommand::WRITESOFTSTART));
    // The transfer copy took the new minimum: 5 % of 1050 mA is 52.5 mA, and 52.5 over 1200 times
    // 10000 is 437.5, rounded to 438. The soft-start copy still holds 100.
    QCOMPARE(field(s, "transfer.xferAnalogOutputMin"), 438);
    QCOMPARE(field(s, "softStart.xferAnalogOutputMin"), 100);
    // never "programmed", also not later
    const int probes = s.sim()->countOf(DriverCommand::READFW);
    QTRY_VERIFY(s.sim()->countOf(DriverCommand::READFW) >= probes + 4);
    QVERIFY(s.dialogs().boxes.isEmpty());
    QVERIFY(!verifiedFirst);

    // another driver, of another model, read: the verdict was on the first one
    DriverProfile other = SimStation::profile("mv5_ntc_crc.json");
    // A different model, barcode and lower currents make the sidebar's model text show when the
    // new driver has been read.
    other.model = QStringLiteral("VQD30W-0700-42");
    other.barcode = QStringLiteral("VQWB82405A00600");
    QVERIFY(other.setFieldValue("lowmaxCurr", 700) && other.setFieldValue("himaxCurr", 700) &&
            other.setFieldValue("oprCurr", 500));
    s.sim()->unplug();
    QTest::qWait(1500); // the station sees the adapter empty
    s.sim()->setDriver(other);
    QTRY_COMPARE_WITH_TIMEOUT(s.mainItem("sidebar")->property("modelText").toString(), other.model,
                              20000);
    QTRY_VERIFY(!note->isVisible());
    NUVGUI *gui = s.root()->findChild<NUVGUI *>(QStringLiteral("nuvGui"));
    QVERIFY(gui);
    // The report file must not carry the first driver's verdict over to this one.
    QVERIFY2(!gui->reportFile().contains(QLatin1String("did not take")),
             qPrintable(gui->reportFile()));
    QVERIFY(s.mainItem("noteRect")->property("color").value<QColor>() != QColor("red"));
}

NUV_TEST_MAIN(TestTrimDialog)
#include "tst_trimdialog.moc"
