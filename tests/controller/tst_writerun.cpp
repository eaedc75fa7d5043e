// The writes on their own: the run is handed the driver's answers as the
// controller would hand them, with no port and no event loop in between.
#include "drivercommand.h"
#include "drivervalues.h"
#include "grouppayloads.h"
#include "testenvironment.h"
#include "testframes.h"
#include "writerun.h"

#include <QtTest>

using namespace DriverCommand;

namespace
{
using Commands = QVector<quint8>;
using Next = WriteRun::Next;

// Frames a driver answer the way the run receives it: the answer code byte, then its data, wrapped
// by TestFrames::crcPacket; answer(ACK) is a bare acknowledge with no data.
QByteArray answer(quint8 code, const QByteArray &data = QByteArray())
{
    return TestFrames::crcPacket(QByteArray(1, char(code)) + data);
}

// The identity each run here is started with and must find again; the rows of
// identityCheckBeforeTheFirstWrite differ from it in one field to make the check fail.
const WriteRun::Identity Driver{QStringLiteral("BC0001"), QStringLiteral("NUV-1000-C")};

// String answers as built here: Latin-1 bytes ended by one NUL byte, so "BC0001" travels as 7
// bytes.
QByteArray text(const QString &t)
{
    return t.toLatin1() + QByteArray(1, '\0');
}

// Plays the driver that was read: answers the identity check with its
// barcode and model, every write with ACK; the commands sent, in order.
struct Conversation {
    // Every command the run asked to send, in the order it asked.
    Commands sent;
    // The payload of each sent command, at the same index as in sent; the two identity reads come
    // first, so the writes start at index 2.
    QVector<QByteArray> payloads;
    // The action that ended the exchange, the first whose next is not Send.
    WriteRun::Action last;
};

// Plays a run through from its first action, answering each command at once and never late, until
// the run stops asking to send.
Conversation converse(WriteRun &run, WriteRun::Action a)
{
    Conversation c;
    // At most 32 commands, so a run that keeps asking to send fails the comparisons instead of
    // hanging the test; the longest order here is 2 reads plus 5 writes.
    for (int i = 0; i < 32 && a.next == Next::Send; ++i) {
        c.sent << a.command;
        c.payloads << a.payload;
        // The two identity reads get the answers of Driver; any other command is taken as a write
        // and acknowledged, with false marking the answer as timely.
        if (a.command == READBARCODE)
            a = run.confirmAnswer(answer(BARCODERESPONSE, text(Driver.barcode)), false);
        else if (a.command == READMODEL)
            a = run.confirmAnswer(answer(MODELRESPONSE, text(Driver.model)), false);
        else
            a = run.acknowledged(answer(ACK), false);
    }
    c.last = a;
    return c;
}

// The identity check answered by the driver read: the write it held back.
WriteRun::Action confirm(WriteRun &run)
{
    // The barcode step's action is dropped: with a matching barcode the run asks for the model
    // next, and the model answer yields the write that was held back.
    run.confirmAnswer(answer(BARCODERESPONSE, text(Driver.barcode)), false);
    return run.confirmAnswer(answer(MODELRESPONSE, text(Driver.model)), false);
}

// unlisted marks a family whose run ends with pause set, as the last row of
// writeOrderFollowsTheFamily shows; ntc and xfer decide whether the NTC and transfer groups are
// written.
DriverFamily family(bool ntc, bool xfer, bool unlisted = false)
{
    DriverFamily f;
    f.ntcAware = ntc;
    f.xferAware = xfer;
    f.unlistedFamily = unlisted;
    return f;
}
} // namespace

class TestWriteRun : public QObject
{
    Q_OBJECT

private slots:
    void writeOrderFollowsTheFamily_data();
    void writeOrderFollowsTheFamily();
    void groupsTravelAsTheValuesToWrite();
    void identityCheckBeforeTheFirstWrite_data();
    void identityCheckBeforeTheFirstWrite();
    void unansweredWriteIsSentAgainAfterANewCheck();
    void lateAcknowledgeMakesTheNextWriteAskFirst();
    void correctionOfAReadIsCheckedToo();
    void verificationAndNfcFix_data();
    void verificationAndNfcFix();
    void lostDriverEndsTheVerification();
};

void TestWriteRun::writeOrderFollowsTheFamily_data()
{
    QTest::addColumn<bool>("ntc");
    QTest::addColumn<bool>("xfer");
    QTest::addColumn<bool>("softStart");
    QTest::addColumn<bool>("unlisted");
    QTest::addColumn<Commands>("writes");

    // Soft start comes from the start argument, NTC and transfer from the family; current and
    // voltage are written in every row, and the order stays fixed when groups drop out.
    QTest::newRow("every group") << true << true << true << false
                                 << Commands{WRITECURRENT, WRITESOFTSTART, WRITENTC, WRITEVOLT,
                                             WRITEXFER};
    QTest::newRow("no soft start")
        << true << true << false << false << Commands{WRITECURRENT, WRITENTC, WRITEVOLT, WRITEXFER};
    QTest::newRow("no NTC") << false << true << true << false
                            << Commands{WRITECURRENT, WRITESOFTSTART, WRITEVOLT, WRITEXFER};
    QTest::newRow("no transfer, unlisted pauses")
        << false << false << false << true << Commands{WRITECURRENT, WRITEVOLT};
}

void TestWriteRun::writeOrderFollowsTheFamily()
{
    QFETCH(bool, ntc);
    QFETCH(bool, xfer);
    QFETCH(bool, softStart);
    QFETCH(bool, unlisted);
    QFETCH(Commands, writes);

    WriteRun run;
    // start takes the family, a drop of 0, whether soft start is written, whether this is a lot
    // run, and the identity to confirm.
    const Conversation c =
        converse(run, run.start(family(ntc, xfer, unlisted), 0, softStart, false, Driver));
    // the identity is checked once, before the first write
    QCOMPARE(c.sent, (Commands{READBARCODE, READMODEL} + writes));
    // Written ends the sequence; pause follows the family's unlisted flag, and the run is not idle
    // yet because a verification follows.
    QCOMPARE(c.last.next, Next::Written);
    QCOMPARE(c.last.pause, unlisted);
    QCOMPARE(run.programmedBarcode(), Driver.barcode);
    QVERIFY(!run.idle());
    // an acknowledge more changes nothing of the end
    QCOMPARE(run.acknowledged(answer(ACK), false).next, Next::Written);
    // beginVerification puts the step back to 0 and leaves a verification owed for the next read.
    run.beginVerification();
    QCOMPARE(run.step(), 0);
    QVERIFY(run.verifyPending());
}

void TestWriteRun::groupsTravelAsTheValuesToWrite()
{
    WriteRun run;
    WriteValues &w = run.values();
    w.confOprCurr = 700;
    w.confRange = 2;
    w.confXferAnalogSetpointMin = 1000;
    w.offsCurr = -3;
    const ushort drop = 600;
    // The drop of 600 goes to start and also to DriverValues::words below, so each payload must
    // equal the group encoded from the same values and drop.
    const Conversation c = converse(run, run.start(family(true, true), drop, true, false, Driver));
    const QVector<SettingGroup> groups{SettingGroup::Current, SettingGroup::SoftStart,
                                       SettingGroup::Ntc, SettingGroup::Voltage,
                                       SettingGroup::Transfer};
    // The two identity reads carry payloads too, so five groups give 7 payloads and group i sits
    // at index 2 + i.
    QCOMPARE(c.payloads.size(), 2 + groups.size());
    for (int i = 0; i < groups.size(); ++i)
        QCOMPARE(c.payloads.at(2 + i),
                 GroupPayloads::encode(DriverValues::words(groups.at(i), w, drop)));
    // the analog levels go raised by the drop
    QCOMPARE(GroupPayloads::readU16(c.payloads.last(), 8), quint16(1600));
}

void TestWriteRun::identityCheckBeforeTheFirstWrite_data()
{
    QTest::addColumn<QByteArray>("barcodeAnswer");
    QTest::addColumn<QByteArray>("modelAnswer");
    QTest::addColumn<bool>("late"); // the answer came only after a resend
    QTest::addColumn<QString>("why");

    const QByteArray barcode = answer(BARCODERESPONSE, text(Driver.barcode));
    const QByteArray model = answer(MODELRESPONSE, text(Driver.model));
    QTest::newRow("another barcode")
        << answer(BARCODERESPONSE, text(QStringLiteral("BC0002"))) << model << false
        << "barcode BC0002 answers instead of BC0001";
    QTest::newRow("another model")
        << barcode << answer(MODELRESPONSE, text(QStringLiteral("NUV-0350-C"))) << false
        << "model NUV-0350-C answers instead of NUV-1000-C";
    QTest::newRow("late answer") << barcode << model << true
                                 << "no answer for a moment while its identity was checked";
}

void TestWriteRun::identityCheckBeforeTheFirstWrite()
{
    QFETCH(QByteArray, barcodeAnswer);
    QFETCH(QByteArray, modelAnswer);
    QFETCH(bool, late);
    QFETCH(QString, why);

    WriteRun run;
    // A run starts with the barcode read, not a write; confirming() holds while the identity
    // answers are awaited.
    WriteRun::Action a = run.start(family(false, false), 0, false, false, Driver);
    QCOMPARE(a.command, READBARCODE);
    QVERIFY(run.confirming());
    // an answer of another kind is not the one awaited
    QCOMPARE(run.confirmAnswer(answer(ACK), false).next, Next::Nothing);
    // The run asks for the model only when this returns Send; otherwise the barcode answer has
    // already ended the check.
    a = run.confirmAnswer(barcodeAnswer, late);
    if (a.next == Next::Send) {
        QCOMPARE(a.command, READMODEL);
        a = run.confirmAnswer(modelAnswer, late);
    }
    // Every row ends in IdentityLost, the late answer as well as the wrong ones: matching text
    // that came only after a resend does not confirm the identity.
    QCOMPARE(a.next, Next::IdentityLost);
    QCOMPARE(a.why, why);
    // abandon clears the check and takes the run back to step 0.
    run.abandon();
    QVERIFY(!run.confirming());
    QCOMPARE(run.step(), 0);
}

void TestWriteRun::unansweredWriteIsSentAgainAfterANewCheck()
{
    WriteRun run;
    WriteRun::Action a = run.start(family(false, false), 0, false, false, Driver);
    // an identity check unanswered is no write unanswered
    QVERIFY(!run.writeUnanswered(a.command));
    a = confirm(run);
    QCOMPARE(a.command, WRITECURRENT);
    const QByteArray current = a.payload;
    // Each of the COMMANDRETRIES resends first goes through a fresh identity check and then
    // repeats the write with the payload it had the first time.
    for (int resent = 0; resent < COMMANDRETRIES; ++resent) {
        QVERIFY(run.writeUnanswered(WRITECURRENT));
        a = run.resend();
        QCOMPARE(a.command, READBARCODE); // another driver may be there now
        a = confirm(run);
        QCOMPARE(a.command, WRITECURRENT);
        QCOMPARE(a.payload, current);
    }
    // the attempts are spent: the run gives up
    QCOMPARE(run.resend().next, Next::GiveUp);
    run.giveUp();
    QVERIFY(run.idle());
}

void TestWriteRun::lateAcknowledgeMakesTheNextWriteAskFirst()
{
    WriteRun run;
    run.start(family(false, false), 0, false, false, Driver);
    QCOMPARE(confirm(run).command, WRITECURRENT);
    // true marks the acknowledge as late: the run moves on to the voltage group, its next write
    // with this family, but checks the identity again before sending it.
    WriteRun::Action a = run.acknowledged(answer(ACK), true);
    QCOMPARE(a.command, READBARCODE);
    QCOMPARE(a.group->group, SettingGroup::Voltage);
    QCOMPARE(confirm(run).command, WRITEVOLT);
    // a timely acknowledge goes straight on
    QCOMPARE(run.acknowledged(answer(NACK), false).next, Next::Written);
}

void TestWriteRun::correctionOfAReadIsCheckedToo()
{
    WriteRun run;
    const QByteArray payload = GroupPayloads::encodeModelNumber(QStringLiteral("NUV-1"), true);
    // correct sends a single write outside a programming run, yet it too begins with the identity
    // check.
    WriteRun::Action a = run.correct(WRITEMODEL, payload, Driver);
    QCOMPARE(a.command, READBARCODE);
    const Conversation c = converse(run, a);
    QCOMPARE(c.sent, (Commands{READBARCODE, READMODEL, WRITEMODEL}));
    QCOMPARE(c.payloads.last(), payload);
    // no programming run: the acknowledge is the read's
    QCOMPARE(c.last.next, Next::Nothing);
    QVERIFY(run.idle());
}

void TestWriteRun::verificationAndNfcFix_data()
{
    QTest::addColumn<bool>("lot");
    QTest::addColumn<bool>("wantsFix");
    QTest::addColumn<bool>("fixNow");
    QTest::addColumn<bool>("verdictDue");

    // Columns: whether this is a lot run, whether the read asks for the NFC fix, whether the fix
    // follows at once, and whether the run owes a verdict; a lot run owes none and gets no fix
    // now.
    QTest::newRow("operator's run") << false << false << false << true;
    QTest::newRow("operator's run wants a fix") << false << true << true << true;
    QTest::newRow("lot run wants a fix") << true << true << false << false;
}

void TestWriteRun::verificationAndNfcFix()
{
    QFETCH(bool, lot);
    QFETCH(bool, wantsFix);
    QFETCH(bool, fixNow);
    QFETCH(bool, verdictDue);

    WriteRun run;
    converse(run, run.start(family(false, false), 0, false, lot, Driver));
    // The verdict is owed from the end of the programming run, before any verification.
    QCOMPARE(run.verdictDue(), verdictDue);
    run.beginVerification();
    // The read after beginVerification counts as the verification and leaves the run idle;
    // afterNfcFix stays false because no fix ran.
    WriteRun::ReadEnd e = run.readEnded(wantsFix, lot);
    QVERIFY(e.verification);
    QVERIFY(!e.afterNfcFix);
    QCOMPARE(e.fixNow, fixNow);
    QVERIFY(run.idle());
    if (!fixNow)
        return;
    // the fix's run keeps the verdict of the run it follows, and after its
    // own verification is not fixed again
    run.beginNfcFix();
    converse(run, run.start(family(false, false), 0, true, lot, Driver));
    QVERIFY(run.verdictDue());
    run.beginVerification();
    // beginVerification clears the pending fix, so the read below reports afterNfcFix and no new
    // fix even though it asks for one.
    QVERIFY(!run.nfcFixPending());
    e = run.readEnded(true, lot);
    QVERIFY(e.verification && e.afterNfcFix);
    QVERIFY(!e.fixNow);
    // a read that verifies nothing is no verification
    e = run.readEnded(true, lot);
    QVERIFY(!e.verification);
    QVERIFY(e.fixNow);
}

void TestWriteRun::lostDriverEndsTheVerification()
{
    WriteRun run;
    converse(run, run.start(family(false, false), 0, false, false, Driver));
    run.beginNfcFix();
    run.beginVerification();
    // driverLost after both beginNfcFix and beginVerification drops them, so the next read ends
    // neither a verification nor a fix.
    run.driverLost();
    QVERIFY(run.idle());
    const WriteRun::ReadEnd e = run.readEnded(false, false);
    QVERIFY(!e.verification);
    QVERIFY(!e.afterNfcFix);
    // the run's verdict is still owed: the controller says it was not verified
    QVERIFY(run.verdictDue());
}

NUV_TEST_MAIN(TestWriteRun)
#include "tst_writerun.moc"
