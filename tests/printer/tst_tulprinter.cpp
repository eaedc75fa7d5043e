#include "serialportcatalog.h"
#include "simlabelprinter.h"
#include "testenvironment.h"
#include "tulprinter.h"

#include <QApplication>
#include <QDate>
#include <QSignalSpy>
#include <QtTest>

class TestTulPrinter : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void dialogueWithThePrinter();
    void chunkOfSeveralPromptsIsAnsweredInTableOrder();
    void secondPortSelectionLeavesTheFirstInUse();
    void portListComesFromTheCatalog();
};

void TestTulPrinter::replies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("curr");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("replies");
    const QByteArray year = QByteArray::number(QDate::currentDate().year()) + "\r\n";
    QTest::newRow("MV1 family texts")
        << "MV1" << 700 << QList<QByteArray>{"T:", "I:V:", "H:", "W:", "G:"}
        << QList<QByteArray>{"MV1\r\n", "700\r\n24\r\n", "12.85\r\n", "50.95\r\n", "2.78\r\n"};
    QTest::newRow("other family texts")
        << "MV5" << 1050 << QList<QByteArray>{"H:", "W:", "G:", "Y:"}
        << QList<QByteArray>{"7.3\r\n", "20.2\r\n", "8.62\r\n", year};
    QTest::newRow("no current, no I answer")
        << "MV5" << 0 << QList<QByteArray>{"I:", "V:"} << QList<QByteArray>{"", "24\r\n"};
    QTest::newRow("T answered once per print")
        << "MV5" << 700 << QList<QByteArray>{"T:", "V:", "T:"}
        << QList<QByteArray>{"MV5\r\n", "24\r\n", ""};
    QTest::newRow("lower case family is not MV1")
        << "mv1" << 700 << QList<QByteArray>{"H:"} << QList<QByteArray>{"7.3\r\n"};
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
    printer.setPrinterPort(sim.devicePath());
    QVERIFY(printer.connected());
    QCOMPARE(connectedSpy.count(), 1);

    printer.print(QStringLiteral("LOT-7"), QStringLiteral("MV5"), QStringLiteral("MV5_NTC_2.1.0"),
                  42, 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(sim.received().left(3), QByteArray("\x02\r\n", 3));
    const QDate today = QDate::currentDate();
    const QMap<QByteArray, QString> label = sim.labels().at(0);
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
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(sim.labels().at(1).value("T:"), QStringLiteral("MV1"));
    QCOMPARE(sim.labels().at(1).value("I:"), QStringLiteral("350"));
}

void TestTulPrinter::chunkOfSeveralPromptsIsAnsweredInTableOrder()
{
    SimLabelPrinter sim;
    QVERIFY(sim.start());
    sim.setScript({"L:V:I:"});
    QSignalSpy finished(&sim, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    printer.setPrinterPort(sim.devicePath());
    printer.print(QStringLiteral("LOT-8"), QStringLiteral("MV5"), QStringLiteral("v"), 42, 700);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(sim.labels().at(0).value("L:V:I:"), QStringLiteral("700|42|LOT-8"));
}

void TestTulPrinter::secondPortSelectionLeavesTheFirstInUse()
{
    SimLabelPrinter first;
    SimLabelPrinter second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    QSignalSpy firstDone(&first, &SimLabelPrinter::labelFinished);
    TULPrinter printer;
    printer.setPrinterPort(first.devicePath());
    QSignalSpy connectedSpy(&printer, &TULPrinter::connectedChanged);
    printer.setPrinterPort(second.devicePath());
    QCOMPARE(connectedSpy.count(), 0);
    QVERIFY(!printer.openPortName().isEmpty());
    QVERIFY(first.devicePath().endsWith(printer.openPortName()));
    printer.print(QStringLiteral("L"), QStringLiteral("MV5"), QStringLiteral("v"), 1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, 10000);
    QCOMPARE(second.startSequences(), 0);
}

void TestTulPrinter::portListComesFromTheCatalog()
{
    SerialPortCatalog::setSystemPortsIncluded(false);
    TULPrinter printer;
    QSignalSpy spy(&printer, &TULPrinter::sportsChanged);
    SerialPortCatalog::setExtraPorts({});
    printer.setSelectPorts(true);
    QCOMPARE(spy.count(), 0); // an empty list changes nothing
    SerialPortCatalog::setExtraPorts(
        {QStringLiteral("/dev/pts/90"), QStringLiteral("/dev/pts/91")});
    printer.setSelectPorts(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(printer.sports(), (QStringList{"/dev/pts/90", "/dev/pts/91"}));
    SerialPortCatalog::setExtraPorts({});
}

NUV_TEST_MAIN(TestTulPrinter)
#include "tst_tulprinter.moc"
