/*
 * Tests TULPrinter, which answers a label printer's prompts such as "T:" or "V:" with the fields
 * given to print. The first test calls repliesFor directly on prompt chunks after print, with no
 * port open. The others choose a SimLabelPrinter device path with setPrinterPort, then print, then
 * read the labels the simulator recorded. They also check connectedChanged, labelPrinted,
 * labelNotPrinted, portNotOpened and openPortName. A port must be chosen before printing; without
 * an open port print returns false.
 */
#include "serialportcatalog.h"
#include "simlabelprinter.h"
#include "testenvironment.h"
#include "tulprinter.h"

#include <QApplication>
#include <QDate>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

class TestTulPrinter : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void dialogueWithThePrinter();
    void chunkOfSeveralPromptsIsAnsweredInTableOrder();
    void stalledStationIsNotASilentOne_data();
    void stalledStationIsNotASilentOne();
    void secondPortSelectionLeavesTheFirstInUse();
    void portListComesFromTheCatalog();
    void labelCountsOnlyOnceThePrinterTookIt_data();
    void labelCountsOnlyOnceThePrinterTookIt();
    void labelsAskedTogetherArePrintedInTurn();
    void portThatCannotOpenSaysWhy_data();
    void portThatCannotOpenSaysWhy();
};

// Each row gives the print arguments, a sequence of chunks fed to repliesFor in order, and the
// exact bytes expected back for each chunk.
void TestTulPrinter::replies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("curr");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("replies");
    // The "Y:" answer is the current year followed by CRLF, so the expected value is computed at
    // run time.
    const QByteArray year = QByteArray::number(QDate::currentDate().year()) + "\r\n";
    // A chunk holding two prompts gets both answers in one reply. "I:V:" with current 700 and the
    // 24 passed to print gives "700\r\n24\r\n".
    QTest::newRow("MV1 family texts")
        << "MV1" << 700 << QList<QByteArray>{"T:", "I:V:", "H:", "W:", "G:"}
        << QList<QByteArray>{"MV1\r\n", "700\r\n24\r\n", "12.85\r\n", "50.95\r\n", "2.78\r\n"};
    QTest::newRow("other family texts")
        << "MV5" << 1050 << QList<QByteArray>{"H:", "W:", "G:", "Y:"}
        << QList<QByteArray>{"7.3\r\n", "20.2\r\n", "8.62\r\n", year};
    // A current of 0 leaves "I:" unanswered (empty reply), while "V:" in the same print is still
    // answered.
    QTest::newRow("no current, no I answer")
        << "MV5" << 0 << QList<QByteArray>{"I:", "V:"} << QList<QByteArray>{"", "24\r\n"};
    // Once "T:" has been answered, a repeated "T:" in the same print gets an empty reply.
    QTest::newRow("T answered once per print")
        << "MV5" << 700 << QList<QByteArray>{"T:", "V:", "T:"}
        << QList<QByteArray>{"MV5\r\n", "24\r\n", ""};
    // The family test is case-sensitive: "mv1" gets the other family's "H:" value 7.3, not MV1's
    // 12.85.
    QTest::newRow("lower case family is not MV1")
        << "mv1" << 700 << QList<QByteArray>{"H:"} << QList<QByteArray>{"7.3\r\n"};
    // Each chunk is matched on its own; an "R" followed by ":" in the next chunk is never joined
    // into "R:".
    QTest::newRow("prompt split across chunks is not seen")
        << "MV5" << 700 << QList<QByteArray>{"R", ":"} << QList<QByteArray>{"", ""};
}

void TestTulPrinter::replies()
{
    QFETCH(QString, family);
    QFETCH(int, curr);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, replies);
    TULPrinter printer;
    // print only sets the label data here; with no port open, repliesFor still answers from it.
    // The ushort cast narrows the row's current.
    printer.print(QStringLiteral("LOT-7"), family, QStringLiteral("MV5_2.1.0"), 24, ushort(curr));
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(printer.repliesFor(chunks.at(i)), replies.at(i));
}

void TestTulPrinter::dialogueWithThePrinter()
{
    SimLabelPrinter sim;
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    QSignalSpy finished(&sim, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    QSignalSpy connectedSpy(&printer, &TULPrinter::connectedChanged);
    // Choosing the port connects at once: connected() is already true and connectedChanged fired
    // exactly once, with no event loop run.
    printer.setPrinterPort(sim.devicePath());
    QVERIFY(printer.connected());
    QCOMPARE(connectedSpy.count(), 1);

    printer.print(QStringLiteral("LOT-7"), QStringLiteral("MV5"), QStringLiteral("MV5_NTC_2.1.0"),
                  42, 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // A print begins by sending STX followed by CRLF to the printer.
    QCOMPARE(sim.received().left(3), QByteArray("\x02\r\n", 3));
    const QDate today = QDate::currentDate();
    const QMap<QByteArray, QString> label = sim.labels().at(0);
    // The simulator records each prompt with its answer text, CRLF removed.
    const QMap<QByteArray, QString> expected{{"T:", "MV5"},
                                             {"V:", "42"},
                                             {"Y:", QString::number(today.year())},
                                             {"D:", QString::number(today.day())},
                                             {"M:", QString::number(today.month())},
                                             {"R:", "MV5_NTC_2.1.0"},
                                             {"H:", "7.3"},
                                             {"W:", "20.2"},
                                             {"G:", "8.62"},
                                             {"L:", "LOT-7"}};
    QCOMPARE(label, expected); // no answer to "I:" for a current of 0

    // a reprint restarts the dialogue, "T:" included
    printer.print(QStringLiteral("LOT-7"), QStringLiteral("MV1"), QStringLiteral("MV1_DIM_0.9.4"),
                  24, 350);
    // The second print restarts the dialogue, so "T:" is answered again, now with MV1, and the
    // nonzero current 350 gets an "I:" answer.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(sim.labels().at(1).value("T:"), QStringLiteral("MV1"));
    QCOMPARE(sim.labels().at(1).value("I:"), QStringLiteral("350"));
}

void TestTulPrinter::chunkOfSeveralPromptsIsAnsweredInTableOrder()
{
    SimLabelPrinter sim;
    QVERIFY(sim.start());
    // The script makes the simulator send all three prompts as a single chunk, so one reply is
    // recorded under the whole chunk as key.
    sim.setScript({"L:V:I:"});
    QSignalSpy finished(&sim, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    printer.setPrinterPort(sim.devicePath());
    printer.print(QStringLiteral("LOT-8"), QStringLiteral("MV5"), QStringLiteral("v"), 42, 700);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // Answers follow the printer's own table order, not the order in the chunk. The prompts come
    // as L, V, I, yet the simulator records current 700, then voltage 42, then lot LOT-8, joined
    // with "|".
    QCOMPARE(sim.labels().at(0).value("L:V:I:"), QStringLiteral("700|42|LOT-8"));
}

// The simulated printer shares the test's event loop; a loop held up (a
// screenshot under a busy display) must not make it take a reply already
// written for the prompt's silence and hand it to the next field.
void TestTulPrinter::stalledStationIsNotASilentOne_data()
{
    // stallAfter is the promptsAnswered count at which the test's event loop is blocked; 1, 4 and
    // 9 stall at the start, middle and near the end of the default script.
    QTest::addColumn<int>("stallAfter");
    QTest::newRow("first prompt") << 1;
    QTest::newRow("a middle prompt") << 4;
    QTest::newRow("the prompt before the last") << 9;
}

void TestTulPrinter::stalledStationIsNotASilentOne()
{
    QFETCH(int, stallAfter);
    SimLabelPrinter sim;
    QVERIFY(sim.start());
    QSignalSpy finished(&sim, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    printer.setPrinterPort(sim.devicePath());
    // msleep blocks the thread shared with the simulator for longer than it waits for an answer,
    // so the answer is already written when the simulator next reads.
    connect(&printer, &TULPrinter::promptsAnswered, this, [stallAfter](int count) {
        if (count == stallAfter)
            QThread::msleep(SimLabelPrinter::AnswerWaitMs + 500);
    });
    printer.print(QStringLiteral("LOT-9"), QStringLiteral("MV5"), QStringLiteral("MV5_NTC_2.1.0"),
                  42, 900);
    // The longer timeout leaves room for the deliberate stall.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    const QMap<QByteArray, QString> label = sim.labels().at(0);
    // A reply handed to the wrong prompt would shift values, for example putting 900 under "V:",
    // so each field is checked under its own key.
    QCOMPARE(label.value("T:"), QStringLiteral("MV5"));
    QCOMPARE(label.value("I:"), QStringLiteral("900"));
    QCOMPARE(label.value("V:"), QStringLiteral("42"));
    QCOMPARE(label.value("R:"), QStringLiteral("MV5_NTC_2.1.0"));
    QCOMPARE(label.value("G:"), QStringLiteral("8.62"));
    QCOMPARE(label.value("L:"), QStringLiteral("LOT-9"));
}

void TestTulPrinter::secondPortSelectionLeavesTheFirstInUse()
{
    SimLabelPrinter first;
    SimLabelPrinter second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    QSignalSpy firstDone(&first, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    // The first choice opens a port; the spy is created after it, so only the second choice is
    // observed.
    printer.setPrinterPort(first.devicePath());
    QSignalSpy connectedSpy(&printer, &TULPrinter::connectedChanged);
    printer.setPrinterPort(second.devicePath());
    // Choosing another port while one is open changes nothing: no connectedChanged, the open port
    // stays the first, and the second simulator never receives a start sequence.
    QCOMPARE(connectedSpy.count(), 0);
    QVERIFY(!printer.openPortName().isEmpty());
    // openPortName is compared as a suffix because it need not equal the full device path.
    QVERIFY(first.devicePath().endsWith(printer.openPortName()));
    printer.print(QStringLiteral("L"), QStringLiteral("MV5"), QStringLiteral("v"), 1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, 10000);
    QCOMPARE(second.startSequences(), 0);
}

void TestTulPrinter::portListComesFromTheCatalog()
{
    // Leaving out system ports makes the list consist only of the extra ports set below, so the
    // result does not depend on the machine.
    SerialPortCatalog::setSystemPortsIncluded(false);
    TULPrinter printer;
    QSignalSpy spy(&printer, &TULPrinter::sportsChanged);
    SerialPortCatalog::setExtraPorts({});
    printer.setSelectPorts(true);
    // sportsChanged fires only when the refreshed list differs, and the list starts out empty.
    QCOMPARE(spy.count(), 0); // an empty list changes nothing
    SerialPortCatalog::setExtraPorts(
        {QStringLiteral("/dev/pts/90"), QStringLiteral("/dev/pts/91")});
    printer.setSelectPorts(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(printer.sports(), (QStringList{"/dev/pts/90", "/dev/pts/91"}));
    // The catalog is set through static calls, so the extra ports are cleared to keep them out of
    // later tests.
    SerialPortCatalog::setExtraPorts({});
}

// What the printer did decides: a label is printed only once it asked for
// the last field and every answer was written; otherwise it is not, with why,
// and the printer is no longer shown as connected.
void TestTulPrinter::labelCountsOnlyOnceThePrinterTookIt_data()
{
    // script is the list of prompt chunks the simulator sends; an empty script means it never asks
    // for anything.
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<int>("pullAfterPrompts"); // -1: never; 0: before the label
    QTest::addColumn<QString>("why");          // empty: printed

    const QList<QByteArray> full = SimLabelPrinter::defaultScript();
    QTest::newRow("printer answers every field") << full << -1 << QString();
    QTest::newRow("printer pulled before the label") << full << 0 << "no printer port is open";
    // After the third answered prompt, the simulator is destroyed from a zero-delay timer, so the
    // port is lost in the middle of a label.
    QTest::newRow("printer pulled mid-label") << full << 3 << "the printer port failed";
    QTest::newRow("printer silent") << QList<QByteArray>{} << -1 << "the printer did not answer";
    QTest::newRow("printer stops before the last field")
        << QList<QByteArray>{"T:", "V:"} << -1
        << "the printer stopped asking before the label was complete";
}

void TestTulPrinter::labelCountsOnlyOnceThePrinterTookIt()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(int, pullAfterPrompts);
    QFETCH(QString, why);
    // Held in a QScopedPointer so the test can destroy the simulator part-way through.
    QScopedPointer<SimLabelPrinter> sim(new SimLabelPrinter);
    QVERIFY(sim->start());
    sim->setScript(script);
    TULPrinter printer;
    printer.setPrinterPort(sim->devicePath());
    QVERIFY(printer.connected());
    QSignalSpy printed(&printer, &TULPrinter::labelPrinted);
    QSignalSpy notPrinted(&printer, &TULPrinter::labelNotPrinted);
    QSignalSpy connection(&printer, &TULPrinter::connectedChanged);
    if (pullAfterPrompts > 0) {
        connect(&printer, &TULPrinter::promptsAnswered, this, [&](int count) {
            if (count == pullAfterPrompts)
                QTimer::singleShot(0, this, [&] { sim.reset(); });
        });
    }
    // With 0, the simulator is destroyed before printing, and the printer must notice the lost
    // port on its own.
    if (pullAfterPrompts == 0) {
        // gone between labels: the mark goes off without waiting for a label
        sim.reset();
        QTRY_VERIFY(!printer.connected());
    }

    printer.print(QStringLiteral("LOT-9"), QStringLiteral("MV5"), QStringLiteral("v"), 42, 700);
    // The timeout exceeds AnswerTimeoutMs so the silent-printer row, which only ends when that
    // timeout expires, has time to report.
    QTRY_COMPARE_WITH_TIMEOUT(printed.count() + notPrinted.count(), 1,
                              TULPrinter::AnswerTimeoutMs + 12000);
    // This wait gives a second labelPrinted or labelNotPrinted for the same label time to arrive,
    // so a duplicate is caught.
    QTest::qWait(100); // nothing more comes of the same label
    if (why.isEmpty()) {
        QCOMPARE(printed.count(), 1);
        QCOMPARE(notPrinted.count(), 0);
        QVERIFY(printer.connected());
        QCOMPARE(sim->labels().size(), 1);
        QCOMPARE(sim->labels().at(0).value("L:"), QStringLiteral("LOT-9"));
        return;
    }
    QCOMPARE(printed.count(), 0);
    QCOMPARE(notPrinted.count(), 1);
    const QString said = notPrinted.at(0).at(0).toString();
    // Only the start of the reason is fixed; the printer may add detail after it.
    QVERIFY2(said.startsWith(why), qPrintable(said));
    // Every failure case ends disconnected: connected() false, the last connectedChanged carrying
    // false, and no open port name.
    QVERIFY(!printer.connected());
    QVERIFY(!connection.isEmpty());
    QCOMPARE(connection.last().at(0).toBool(), false);
    QVERIFY(printer.openPortName().isEmpty());

    // the next label, printer not chosen again, is not printed either
    notPrinted.clear();
    // After losing the port, print returns false and emits labelNotPrinted before returning, since
    // the count is checked without waiting.
    QVERIFY(!printer.print(QStringLiteral("LOT-9"), QStringLiteral("MV5"), QStringLiteral("v"), 42,
                           700));
    QCOMPARE(notPrinted.count(), 1);
    QCOMPARE(notPrinted.at(0).at(0).toString(), QStringLiteral("no printer port is open"));
    QCOMPARE(printed.count(), 0);
}

// Two fixtures passing at once: the second label waits for the first.
void TestTulPrinter::labelsAskedTogetherArePrintedInTurn()
{
    SimLabelPrinter sim;
    QVERIFY(sim.start());
    TULPrinter printer;
    printer.setPrinterPort(sim.devicePath());
    QSignalSpy printed(&printer, &TULPrinter::labelPrinted);
    QSignalSpy notPrinted(&printer, &TULPrinter::labelNotPrinted);
    // The second print is issued while the first is still in progress; both calls return true and
    // are queued rather than refused.
    QVERIFY(
        printer.print(QStringLiteral("L1"), QStringLiteral("MV5"), QStringLiteral("v"), 42, 700));
    QVERIFY(
        printer.print(QStringLiteral("L2"), QStringLiteral("MV1"), QStringLiteral("w"), 24, 350));
    QTRY_COMPARE_WITH_TIMEOUT(printed.count(), 2, 20000);
    QCOMPARE(notPrinted.count(), 0);
    // QTRY is used because the simulator may record a label only after the printer has reported it
    // printed.
    QTRY_COMPARE(sim.labels().size(), 2);
    QTRY_COMPARE(sim.labels().at(1).value("L:"), QStringLiteral("L2"));
    // Each label begins its own dialogue, so the simulator sees two start sequences.
    QCOMPARE(sim.startSequences(), 2);
    QCOMPARE(sim.labels().at(0).value("L:"), QStringLiteral("L1"));
    QCOMPARE(sim.labels().at(0).value("I:"), QStringLiteral("700"));
    QCOMPARE(sim.labels().at(1).value("T:"), QStringLiteral("MV1"));
    QCOMPARE(sim.labels().at(1).value("I:"), QStringLiteral("350"));
}

void TestTulPrinter::portThatCannotOpenSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such port") << "missing";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a plain file") << "file";
}

void TestTulPrinter::portThatCannotOpenSaysWhy()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // A name inside a fresh temporary directory cannot exist yet, which the "missing" row relies
    // on.
    QString path = dir.filePath(QStringLiteral("ttyGone"));
    if (kind == QLatin1String("directory")) {
        path = dir.path();
    } else if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TULPrinter printer;
    QSignalSpy notOpened(&printer, &TULPrinter::portNotOpened);
    QSignalSpy notPrinted(&printer, &TULPrinter::labelNotPrinted);
    // QtTest fails the test if this warning is not logged, so the printer must log it when the
    // port will not open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("label printer port .* not opened"));
    printer.setPrinterPort(path);
    // portNotOpened is emitted once, before setPrinterPort returns. It carries the path asked for
    // and a non-empty reason.
    QCOMPARE(notOpened.count(), 1);
    QCOMPARE(notOpened.at(0).at(0).toString(), path);
    QVERIFY(!notOpened.at(0).at(1).toString().isEmpty());
    QVERIFY(!printer.connected());
    QVERIFY(printer.openPortName().isEmpty());
    // never connected: a station without a printer prints nothing, silently
    QVERIFY(!printer.print(QStringLiteral("L"), QStringLiteral("MV5"), QStringLiteral("v"), 1, 1));
    // A port that never opened makes print return false without labelNotPrinted, unlike a port
    // that was lost after opening.
    QCOMPARE(notPrinted.count(), 0);
}

NUV_TEST_MAIN(TestTulPrinter)
#include "tst_tulprinter.moc"
