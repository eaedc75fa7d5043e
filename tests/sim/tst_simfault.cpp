/*
 * Tests SimFault::parse, which reads a text spec of the form name:key=value,... into a SimFault.
 * The result holds a kind, a command, a count, a delay and one detail that depends on the kind: a
 * field name, a driver file or noise bytes. Bad specs are refused with a non-empty error. Each
 * fault that parses is printed with toString and parsed again, so the text form and the parser
 * must stay in step.
 */
#include "testenvironment.h"

#include "drivercommand.h"
#include "simfault.h"

#include <QtTest>

class TestSimFault : public QObject
{
    Q_OBJECT

private slots:
    void parsesSpecs_data();
    void parsesSpecs();
    void rejectsBadSpecs_data();
    void rejectsBadSpecs();
};

void TestSimFault::parsesSpecs_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("detail"); // field, driver file or noise hex

    // A name with no keys leaves command, count and delay at zero and gives no detail.
    QTest::newRow("bare name") << "no-answer" << int(SimFault::NoAnswer) << 0 << 0 << 0 << "";
    QTest::newRow("command by name") << "nack:cmd=READVOLT,count=1" << int(SimFault::Nack)
                                     << int(DriverCommand::READVOLT) << 1 << 0 << "";
    // The command may be given as a number as well as a name, and the fault name is accepted in
    // upper case.
    QTest::newRow("command by number, any case")
        << "NACK:cmd=19" << int(SimFault::Nack) << int(DriverCommand::READCURRENT) << 0 << 0 << "";
    // Without ms, a late fault takes SimFault::DefaultLateMs as its delay.
    QTest::newRow("late default") << "late" << int(SimFault::LateAnswer) << 0 << 0
                                  << SimFault::DefaultLateMs << "";
    QTest::newRow("late given") << "late:ms=2500,cmd=readfw" << int(SimFault::LateAnswer)
                                << int(DriverCommand::READFW) << 0 << 2500 << "";
    // The split's ms lands in delayMs; its size has no column here, so it is checked only through
    // the round trip.
    QTest::newRow("split") << "split:size=1,ms=7" << int(SimFault::Split) << 0 << 0 << 7 << "";
    QTest::newRow("noise bytes") << "noise:bytes=00ff13" << int(SimFault::Noise) << 0 << 0 << 0
                                 << "00ff13";
    QTest::newRow("keep") << "keep:field=oprCurr,count=2" << int(SimFault::KeepValue) << 0 << 2 << 0
                          << "oprCurr";
    QTest::newRow("keep qualified")
        << "keep:field=current.range" << int(SimFault::KeepValue) << 0 << 0 << 0 << "current.range";
    // The at value has no column; the driver path is stored in driverFile.
    QTest::newRow("replug another") << "replug:driver=/tmp/x.json,at=3000" << int(SimFault::Replug)
                                    << 0 << 0 << 0 << "/tmp/x.json";
    QTest::newRow("unplug") << "unplug:at=100" << int(SimFault::Unplug) << 0 << 0 << 0 << "";
    QTest::newRow("swap default") << "swap" << int(SimFault::Swap) << 0 << 0
                                  << SimFault::DefaultSwapMs << "";
    // A swap with keys fills both delayMs from ms and driverFile from driver.
    QTest::newRow("swap for another") << "swap:ms=40,driver=/tmp/x.json,at=500"
                                      << int(SimFault::Swap) << 0 << 0 << 40 << "/tmp/x.json";
}

void TestSimFault::parsesSpecs()
{
    QFETCH(QString, spec);
    QFETCH(int, kind);
    QFETCH(int, command);
    QFETCH(int, count);
    QFETCH(int, delayMs);
    QFETCH(QString, detail);

    SimFault f;
    QString error;
    QVERIFY2(SimFault::parse(spec, &f, &error), qPrintable(error));
    QCOMPARE(int(f.kind), kind);
    QCOMPARE(int(f.command), command);
    QCOMPARE(f.count, count);
    QCOMPARE(f.delayMs, delayMs);
    // Only the detail that belongs to the parsed kind is compared, because the other detail
    // members are not set for it.
    if (f.kind == SimFault::KeepValue)
        QCOMPARE(f.field, detail);
    if (f.kind == SimFault::Replug || f.kind == SimFault::Swap)
        QCOMPARE(f.driverFile, detail);
    if (f.kind == SimFault::Noise)
        QCOMPARE(QString::fromLatin1(f.noise.toHex()), detail);

    // the text form reads back as the same fault
    SimFault again;
    QVERIFY2(SimFault::parse(f.toString(), &again, &error), qPrintable(error));
    // Comparing the two toString results covers every value the text form carries, including keys
    // that have no column here.
    QCOMPARE(again.toString(), f.toString());
    QCOMPARE(int(again.command), command);
}

void TestSimFault::rejectsBadSpecs_data()
{
    QTest::addColumn<QString>("spec");
    // Each row breaks one rule: a name or command that is unknown, a command above 255, a negative
    // count, a key that belongs to another fault kind, a zero chunk size, hex of odd length, a
    // missing or unknown keep field, or a number that does not parse.
    QTest::newRow("unknown fault") << "explode";
    QTest::newRow("unknown command") << "nack:cmd=READALL";
    QTest::newRow("command out of range") << "nack:cmd=256";
    QTest::newRow("negative count") << "nack:count=-1";
    QTest::newRow("key of another fault") << "nack:size=3";
    QTest::newRow("zero chunk") << "split:size=0";
    QTest::newRow("odd hex") << "noise:bytes=0f1";
    QTest::newRow("keep without field") << "keep";
    QTest::newRow("keep unknown field") << "keep:field=oprCurrent";
    QTest::newRow("unplug takes no command") << "unplug:cmd=READFW";
    QTest::newRow("swap takes no count") << "swap:count=1";
    QTest::newRow("late not a number") << "late:ms=soon";
}

void TestSimFault::rejectsBadSpecs()
{
    QFETCH(QString, spec);
    SimFault f;
    QString error;
    QVERIFY(!SimFault::parse(spec, &f, &error));
    // A refusal must always come with a message.
    QVERIFY(!error.isEmpty());
}

NUV_TEST_MAIN(TestSimFault)
#include "tst_simfault.moc"
