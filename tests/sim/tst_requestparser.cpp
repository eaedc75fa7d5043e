/*
 * Tests RequestParser, which cuts a serial byte stream into SimRequest frames. Each request
 * reports its command, payload, whether a CRC was present and matched, and its length byte. Bytes
 * that cannot start a frame are collected and handed out by takeDiscarded. A frame that is only
 * partly received stays pending, and flush (a pause on the line) either finishes it or drops it.
 * Every case checks the same results whether the stream arrives in one call or one byte per call,
 * so the parser must keep its state between feed calls.
 */
#include "testenvironment.h"

#include "drivercommand.h"
#include "requestparser.h"
#include "simgroups.h"
#include "tulserial.h"

#include <QtTest>

class TestRequestParser : public QObject
{
    Q_OBJECT

private slots:
    void cutsFrames_data();
    void cutsFrames();
    void shortFixedFrameResolvedAfterPause();
    void truncatedFrameDoesNotSwallowTheNext();
    void incompleteHeaderDroppedAtPause();
};

namespace
{
// Builds frames with a length byte of 0xFF, which cutsFrames then expects in every request it gets
// back.
QByteArray frame(quint8 cmd, const QByteArray &payload, bool crc)
{
    return TULSerial::buildFrame(cmd, payload, crc, 0xFF);
}

// Only oprVolt varies, so a test can plant a marker-like value at a known place inside a payload
// of fixed length.
QByteArray voltagePayload(quint16 opr)
{
    SimGroups::Voltage v{42, opr, 42, 48, 1};
    return SimGroups::encode(v);
}

// One request the stream must yield: crc is whether the frame carries a CRC, and crcValid is
// whether that CRC matched.
struct Expected {
    quint8 cmd;
    QByteArray payload;
    bool crc;
    bool crcValid;
};
} // namespace
// Registers the vector so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<Expected>)

void TestRequestParser::cutsFrames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QVector<Expected>>("expected");
    QTest::addColumn<QByteArray>("discarded");

    using namespace DriverCommand;
    QTest::newRow("plain, no payload")
        << frame(READBARCODE, {}, false) << QVector<Expected>{{READBARCODE, {}, false, true}}
        << QByteArray();
    // A literal CRC frame checks the parser against fixed bytes, not only against what buildFrame
    // produces.
    QTest::newRow("crc, no payload") << QByteArray::fromHex("5aa5fff001f1d155aa")
                                     << QVector<Expected>{{READFW, {}, true, true}} << QByteArray();
    // 0x55AA inside the payload must not end the frame
    QTest::newRow("end marker inside a fixed payload")
        << frame(WRITEVOLT, voltagePayload(0x55AA), true)
        << QVector<Expected>{{WRITEVOLT, voltagePayload(0x55AA), true, true}} << QByteArray();
    // A fixed-length payload is cut by its length, so a start marker inside it must not begin a
    // new frame.
    QTest::newRow("start marker inside a fixed payload")
        << frame(WRITEVOLT, voltagePayload(0x5AA5), false)
        << QVector<Expected>{{WRITEVOLT, voltagePayload(0x5AA5), false, true}} << QByteArray();
    const QByteArray model =
        GroupPayloads::encodeModelNumber(QStringLiteral("VQD50W-1200-42"), true);
    QTest::newRow("text payload") << frame(WRITEMODEL, model, true)
                                  << QVector<Expected>{{WRITEMODEL, model, true, true}}
                                  << QByteArray();
    // Flipping one bit of byte 6 must still deliver the request, with crcValid false and nothing
    // discarded.
    QByteArray bad = frame(READVOLT, {}, true);
    bad[6] = char(quint8(bad[6]) ^ 0x01);
    QTest::newRow("wrong crc") << bad << QVector<Expected>{{READVOLT, {}, true, false}}
                               << QByteArray();
    // The noise ahead of the frame must come back from takeDiscarded exactly, byte for byte.
    const QByteArray noise = QByteArray::fromHex("0013a55a37");
    QTest::newRow("noise before") << noise + frame(READMODEL, {}, false)
                                  << QVector<Expected>{{READMODEL, {}, false, true}} << noise;
    QTest::newRow("two frames back to back")
        << frame(READFW, {}, true) + frame(READBARCODE, {}, false)
        << QVector<Expected>{{READFW, {}, true, true}, {READBARCODE, {}, false, true}}
        << QByteArray();
    // The header bytes ahead of the unknown flag byte are discarded whole, and the frame that
    // follows is still found.
    QTest::newRow("unknown flag byte skipped")
        << QByteArray::fromHex("5aa5ff07") + frame(READFAULTS, {}, false)
        << QVector<Expected>{{READFAULTS, {}, false, true}} << QByteArray::fromHex("5aa5ff07");
}

void TestRequestParser::cutsFrames()
{
    QFETCH(QByteArray, stream);
    QFETCH(QVector<Expected>, expected);
    QFETCH(QByteArray, discarded);

    // Each row runs twice on a fresh parser, first with the whole stream and then one byte at a
    // time.
    for (const bool byteByByte : {false, true}) {
        RequestParser parser;
        QVector<SimRequest> got;
        if (byteByByte) {
            for (char c : stream)
                got += parser.feed(QByteArray(1, c));
        } else {
            got = parser.feed(stream);
        }
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].command, expected[i].cmd);
            QCOMPARE(got[i].payload, expected[i].payload);
            QCOMPARE(got[i].hasCrc(), expected[i].crc);
            QCOMPARE(got[i].crcValid, expected[i].crcValid);
            QCOMPARE(got[i].lengthByte, quint8(0xFF));
        }
        // After a complete stream nothing may stay pending, and the discarded bytes must be
        // exactly those expected.
        QCOMPARE(parser.takeDiscarded(), discarded);
        QVERIFY(!parser.hasPending());
    }
}

void TestRequestParser::shortFixedFrameResolvedAfterPause()
{
    // a WRITEVOLT two bytes short waits for its length, then ends at its marker
    RequestParser parser;
    // Eight bytes where a voltage payload needs ten, so feed cannot close the frame by its length.
    const QByteArray shortPayload = voltagePayload(40).left(8);
    QVERIFY(parser.feed(frame(DriverCommand::WRITEVOLT, shortPayload, true)).isEmpty());
    // Only the pause resolves the frame, which then ends at its end marker with the short payload
    // and a valid CRC.
    const QVector<SimRequest> got = parser.flush();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].payload, shortPayload);
    QVERIFY(got[0].crcValid);
}

void TestRequestParser::truncatedFrameDoesNotSwallowTheNext()
{
    RequestParser parser;
    QByteArray stream = QByteArray::fromHex("5aa5ff0013"); // READCURRENT cut short
    stream += frame(DriverCommand::READBARCODE, {}, false);
    // The truncated header must not take the next frame's bytes as its own, and after flush only
    // READBARCODE is returned.
    QVector<SimRequest> got = parser.feed(stream);
    got += parser.flush();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].command, DriverCommand::READBARCODE);
    QCOMPARE(parser.takeDiscarded(), QByteArray::fromHex("5aa5ff0013"));
}

void TestRequestParser::incompleteHeaderDroppedAtPause()
{
    RequestParser parser;
    // 0x11 cannot start a frame and is discarded at once, while the trailing 0x5a is held back.
    QVERIFY(parser.feed(QByteArray::fromHex("115a")).isEmpty());
    QCOMPARE(parser.pending(), QByteArray::fromHex("5a")); // may become a start marker
    QVERIFY(parser.feed(QByteArray::fromHex("a5ff")).isEmpty());
    // Completing the header with a5ff still yields no request, and at the pause the header is
    // dropped, so all four bytes end up discarded.
    QVERIFY(parser.flush().isEmpty());
    QVERIFY(!parser.hasPending());
    QCOMPARE(parser.takeDiscarded(), QByteArray::fromHex("115aa5ff"));
}

NUV_TEST_MAIN(TestRequestParser)
#include "tst_requestparser.moc"
