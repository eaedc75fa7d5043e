/*
 * Tests the serial link TULSerial and the helpers it leans on: CRC-16 values, how request frames
 * are built, how packets are assembled from chunked input, how ports are named, how lock files are
 * parsed and how ports are opened against a DriverSimulator. The assembly tests push bytes through
 * receiveChunk, collect each delivered packet by reading getPacketData inside a packetDataChanged
 * slot, and then check that pendingBytes is empty, so no leftover bytes can leak into the next
 * packet. Several port tests change process-wide settings such as the lock folder, the extra ports
 * or the test identities, and set them back before they return.
 */
#include "crc16.h"
#include "devicelock.h"
#include "drivercommand.h"
#include "driversimulator.h"
#include "grouppayloads.h"
#include "serialportcatalog.h"
#include "testenvironment.h"
#include "testframes.h"
#include "tulserial.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace TestFrames;

// Each private slot is one QtTest case, and each slot ending in _data supplies the table rows for
// the slot of the same name without that suffix.
class TestTulSerial : public QObject
{
    Q_OBJECT

private slots:
    void crcVectors_data();
    void crcVectors();
    void requestFrames_data();
    void requestFrames();
    void sendPacketSwitchesCrcOnButNeverOff();

    void assembly_data();
    void assembly();
    void crcMismatchIsSignalledAndDelivered();
    void crcModeFollowsLastResponse();
    void startMarkerCutBetweenChunks();
    void endlessStreamIsBounded();
    void receiverMaySendFromInsideDelivery();
    void markerBytesInsideAnAnswer_data();
    void markerBytesInsideAnAnswer();
    void endMarkerBytesInAnAnswerInOnePiece_data();
    void endMarkerBytesInAnAnswerInOnePiece();

    void shownPortNames_data();
    void shownPortNames();
    void searchWithNoOpenablePortKeepsList();
    void unopenablePortIsLeftClosedAndNamed();
    void processInALockFile_data();
    void processInALockFile();
    void anotherProgramsLockKeepsThePortClosed();
    void fifoInTheLockFolderHoldsNothingUp();
    void openPortStaysOpenWhenOpenedAgain_data();
    void openPortStaysOpenWhenOpenedAgain();
    void usbNameFollowsItsAdapterAtEveryOpen();
};

// The first row is the well-known check value of the CRC-16 variant that starts from 0xFFFF
// (CCITT-FALSE). The other rows pin down edge behaviour of the length argument.
void TestTulSerial::crcVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("crc");
    QTest::newRow("check string") << QByteArray("123456789") << 9 << 0x29B1;
    QTest::newRow("abc") << QByteArray("abc") << 3 << 0x514A;
    // A zero length hashes nothing, so the result is the untouched initial register value 0xFFFF.
    QTest::newRow("empty range") << QByteArray("abc") << 0 << 0xFFFF;
    QTest::newRow("command 1") << hex("01") << 1 << 0xF1D1;
    QTest::newRow("start-up self-check") << hex("1ab28312") << 4 << 0x1BEB;
    // A length larger than the buffer is clamped to its size, so the result equals the full "abc"
    // row, 0x514A.
    QTest::newRow("length past the end is clamped") << QByteArray("abc") << 10 << 0x514A;
}

void TestTulSerial::crcVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, length);
    QFETCH(int, crc);
    // compute hashes only the first length bytes of data.
    QCOMPARE(int(Crc16::compute(data, length)), crc);
}

// The rows fix the request layout: start marker 5aa5, the address byte (0xFF here), f0 when a CRC
// follows or 00 when it does not, the command, the payload, the CRC high byte then low byte, and
// end marker 55aa. In the first row the CRC f1d1 equals the CRC of the lone command byte 01, so
// the address and flag bytes are not covered by it.
void TestTulSerial::requestFrames_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("READFW with CRC") << 1 << QByteArray() << true << hex("5aa5fff001f1d155aa");
    QTest::newRow("READBARCODE plain") << 3 << QByteArray() << false << hex("5aa5ff000355aa");
    const QByteArray payload = hex("0102");
    // The CRC covers the command followed by the payload, here 12 01 02.
    const quint16 c = Crc16::compute(hex("120102"));
    QByteArray withCrc = hex("5aa5fff0120102");
    // The CRC is appended high byte first, matching the f1 d1 order in the READFW row.
    withCrc.append(char(c >> 8)).append(char(c & 0xFF)).append(hex("55aa"));
    QTest::newRow("payload covered by CRC") << 0x12 << payload << true << withCrc;
}

void TestTulSerial::requestFrames()
{
    QFETCH(int, cmd);
    QFETCH(QByteArray, payload);
    QFETCH(bool, crc);
    QFETCH(QByteArray, frame);
    // Comparing hex strings makes a failure print readable bytes instead of raw binary.
    QCOMPARE(TULSerial::buildFrame(uchar(cmd), payload, crc, 0xFF).toHex(), frame.toHex());
}

// Sending with a CRC switches crcMode on, but a later plain send leaves it on. Only a received
// response turns it off, as crcModeFollowsLastResponse shows.
void TestTulSerial::sendPacketSwitchesCrcOnButNeverOff()
{
    TULSerial link;
    QVERIFY(!link.crcMode());
    link.sendPacket(3, QByteArray(), false, 0xFF);
    QVERIFY(!link.crcMode());
    link.sendPacket(1, QByteArray(), true, 0xFF);
    QVERIFY(link.crcMode());
    link.sendPacket(3, QByteArray(), false, 0xFF);
    QVERIFY(link.crcMode());
}

void TestTulSerial::assembly_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("packets");

    // A delivered packet is the frame without its two-byte markers at each end, which is why
    // fwPacket is mid(2, size - 4).
    const QByteArray fw = crcFrame(QByteArray("\x02NUV1.0", 7));
    const QByteArray fwPacket = fw.mid(2, fw.size() - 4);
    QTest::newRow("one chunk") << QList<QByteArray>{fw} << QList<QByteArray>{fwPacket};
    QTest::newRow("two chunks, cut inside the data")
        << QList<QByteArray>{fw.left(7), fw.mid(7)} << QList<QByteArray>{fwPacket};
    QTest::newRow("cut inside the end marker")
        << QList<QByteArray>{fw.left(fw.size() - 1), fw.right(1)} << QList<QByteArray>{fwPacket};

    QList<QByteArray> bytes;
    for (char b : fw)
        bytes << QByteArray(1, b);
    QTest::newRow("single bytes") << bytes << QList<QByteArray>{fwPacket};

    QTest::newRow("noise before the start marker")
        << QList<QByteArray>{hex("0011223344") + fw} << QList<QByteArray>{fwPacket};
    QTest::newRow("noise alone, then a packet")
        << QList<QByteArray>{hex("00112233445566"), fw} << QList<QByteArray>{fwPacket};
    // An unfinished frame starting 5aa5 is dropped when a new start marker appears, so only the
    // complete frame behind it is delivered.
    QTest::newRow("stale start marker is superseded")
        << QList<QByteArray>{hex("5aa50fff0203") + fw} << QList<QByteArray>{fwPacket};
    const QByteArray plain = plainFrame(hex("0a00010002"));
    QTest::newRow("two packets in turn")
        << QList<QByteArray>{fw, plain}
        << QList<QByteArray>{fwPacket, plain.mid(2, plain.size() - 4)};
}

// All chunks are fed in order. The delivered list must match exactly, and no bytes may be left
// pending once the last end marker has been consumed.
void TestTulSerial::assembly()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, packets);
    TULSerial link;
    QList<QByteArray> got;
    // getPacketData holds only the latest packet, so it has to be read inside the slot before the
    // next packet replaces it.
    connect(&link, &TULSerial::packetDataChanged, this, [&] { got << link.getPacketData(); });
    for (const QByteArray &c : chunks)
        link.receiveChunk(c);
    QCOMPARE(got, packets);
    QVERIFY(link.pendingBytes().isEmpty());
}

// A frame with a bad CRC still reaches receivers, but crcErrorDetected fires first, so listeners
// can flag the packet before it is handled.
void TestTulSerial::crcMismatchIsSignalledAndDelivered()
{
    TULSerial link;
    QStringList order;
    connect(&link, &TULSerial::crcErrorDetected, this, [&] { order << "crcError"; });
    connect(&link, &TULSerial::packetDataChanged, this, [&] { order << "packet"; });
    QByteArray f = crcFrame(QByteArray("\x04"
                                       "AB123",
                                       6));
    f[f.size() - 3] = char(f[f.size() - 3] ^ 0x01); // corrupt the CRC's low byte
    link.receiveChunk(f);
    QCOMPARE(order, (QStringList{"crcError", "packet"}));

    order.clear();
    // A correct frame afterwards raises no error, so the earlier mismatch leaves no lasting state
    // behind.
    link.receiveChunk(crcFrame(QByteArray("\x04"
                                          "AB123",
                                          6)));
    QCOMPARE(order, QStringList{"packet"});
}

// crcMode tracks the framing of the last response: a plain answer clears it and emits
// crcUnawareDetected once, and a CRC answer sets it and emits crcAwareDetected once.
void TestTulSerial::crcModeFollowsLastResponse()
{
    TULSerial link;
    QSignalSpy aware(&link, &TULSerial::crcAwareDetected);
    QSignalSpy unaware(&link, &TULSerial::crcUnawareDetected);
    link.sendPacket(1, QByteArray(), true, 0xFF);
    QVERIFY(link.crcMode());
    link.receiveChunk(plainFrame(QByteArray("\x02NUV", 4)));
    QVERIFY(!link.crcMode());
    QCOMPARE(unaware.count(), 1);
    link.receiveChunk(crcFrame(QByteArray("\x02NUV", 4)));
    QVERIFY(link.crcMode());
    QCOMPARE(aware.count(), 1);
}

void TestTulSerial::startMarkerCutBetweenChunks()
{
    // the adapter may cut the stream between the two bytes of the start marker
    TULSerial link;
    QSignalSpy packets(&link, &TULSerial::packetDataChanged);
    const QByteArray f = plainFrame(hex("0a00010002"));
    // The noise bytes 01 02 come first, and the chunk ends on the lone 0x5a that opens the start
    // marker.
    link.receiveChunk(hex("0102") + f.left(1));
    QCOMPARE(packets.count(), 0);
    link.receiveChunk(f.mid(1));
    QCOMPARE(packets.count(), 1);
    // The packet is everything between the markers, here two zero bytes ahead of the body
    // 0a00010002.
    QCOMPARE(link.getPacketData().toHex(), hex("00000a00010002").toHex());
}

// A start marker that is never closed, followed by 256000 junk bytes, must not grow the buffer
// without limit. The bound allows one chunk above MaxPendingBytes, so trimming may happen after a
// chunk has been appended.
void TestTulSerial::endlessStreamIsBounded()
{
    TULSerial link;
    QSignalSpy packets(&link, &TULSerial::packetDataChanged);
    link.receiveChunk(hex("5aa5"));
    const QByteArray junk(256, char(0x11));
    for (int i = 0; i < 1000; ++i) {
        link.receiveChunk(junk);
        QVERIFY2(link.pendingBytes().size() <= TULSerial::MaxPendingBytes + junk.size(),
                 qPrintable(QString::number(link.pendingBytes().size())));
    }
    QCOMPARE(packets.count(), 0);
    // and the link recovers with the next proper packet
    link.receiveChunk(plainFrame(hex("0c0007")));
    QCOMPARE(packets.count(), 1);
    QCOMPARE(link.getPacketData().toHex(), hex("00000c0007").toHex());
}

// The slot calls receiveChunk again only on the first delivery, which avoids endless recursion.
// Both packets must arrive, the second from the nested call.
void TestTulSerial::receiverMaySendFromInsideDelivery()
{
    TULSerial link;
    QList<QByteArray> got;
    connect(&link, &TULSerial::packetDataChanged, this, [&] {
        got << link.getPacketData();
        if (got.size() == 1) // a receiver feeding more bytes re-enters assembly
            link.receiveChunk(plainFrame(hex("0b0005")));
    });
    // got.size() stays at 1 when the slot feeds the second frame, so the nested call runs exactly
    // once.
    link.receiveChunk(plainFrame(hex("0a0001")));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(1).toHex(), hex("00000b0005").toHex());
}

// Builds answers for every response group, in both framings, whose data holds the start-marker
// bytes 5a a5 at the first, middle and last 16-bit value and across two neighbouring values. A few
// extra rows hide the marker in the CRC itself.
void TestTulSerial::markerBytesInsideAnAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("crc");

    struct Group {
        const char *name;
        quint8 code;
        int length;
    };
    const Group groups[] = {
        {"faults", DriverCommand::FAULTSRESPONSE, DriverCommand::FAULTSLENGTH},
        {"power fail", DriverCommand::POWERFAILRESPONSE, DriverCommand::POWERFAILLENGTH},
        {"run time", DriverCommand::RUNTIMERESPONSE, DriverCommand::RUNTIMELENGTH},
        {"voltage", DriverCommand::VOLTRESPONSE, DriverCommand::VOLTLENGTH},
        {"current", DriverCommand::CURRENTRESPONSE, DriverCommand::CURRENTLENGTH},
        {"soft-start", DriverCommand::SOFTSTARTRESPONSE, DriverCommand::SOFTSTARTLENGTH},
        {"NTC", DriverCommand::NTCRESPONSE, DriverCommand::NTCLENGTH},
        {"transfer", DriverCommand::XFERRESPONSE, DriverCommand::XFERLENGTH},
    };
    for (bool crc : {true, false}) {
        const char *framing = crc ? "CRC" : "plain";
        for (const Group &g : groups) {
            // The group lengths are in bytes, and the payload is written as 16-bit values.
            const int words = g.length / 2;
            // the marker as one value, first, middle and last; and across two values
            QList<int> positions{0, words / 2, words - 1};
            // The positions are non-decreasing, so removing adjacent duplicates is enough. For one
            // value, {0,0,0} becomes {0}, and for two values, {0,1,1} becomes {0,1}.
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            for (int w : positions) {
                QByteArray data;
                for (int i = 0; i < words; ++i)
                    GroupPayloads::appendU16(data, i == w ? 0x5AA5 : quint16(0x0102 * (i + 1)));
                QTest::addRow("%s, %s, value %d", framing, g.name, w) << int(g.code) << data << crc;
                // The second row for a value reuses the data buffer from the first row and
                // overwrites two bytes so that a marker straddles values w and w+1. This is only
                // possible when a next value exists.
                if (w + 1 < words) {
                    data[2 * w + 1] = char(0x5A);
                    data[2 * w + 2] = char(0xA5);
                    QTest::addRow("%s, %s, across values %d and %d", framing, g.name, w, w + 1)
                        << int(g.code) << data << crc;
                }
            }
        }
        // 23205 is 0x5AA5, so the encoded run time carries the start marker.
        QTest::addRow("%s, run time 23205", framing)
            << int(DriverCommand::RUNTIMERESPONSE) << GroupPayloads::encodeRunTime(23205) << crc;
        QTest::addRow("%s, marker twice", framing)
            << int(DriverCommand::VOLTRESPONSE) << hex("5aa55aa5000100020003") << crc;
        // The barcode text contains the marker bytes between letters and digits and ends with a
        // NUL, seven bytes in all.
        QTest::addRow("%s, barcode text", framing) << int(DriverCommand::BARCODERESPONSE)
                                                   << QByteArray("AB\x5a\xa5"
                                                                 "77\0",
                                                                 7)
                                                   << crc;
    }
    // a CRC that reads as the start marker, behind a last data byte that completes one
    for (quint32 v = 0; v <= 0xFFFF; ++v) {
        const QByteArray data = GroupPayloads::encodePowerFail(quint16(v));
        const QByteArray body = char(DriverCommand::POWERFAILRESPONSE) + data;
        if (Crc16::compute(body) == 0x5AA5) {
            QTest::newRow("CRC, the CRC itself")
                << int(DriverCommand::POWERFAILRESPONSE) << data << true;
            break;
        }
    }
    // The data ends in 0x5a. The loop varies its middle byte until the CRC's high byte is 0xA5, so
    // the last data byte and the CRC together spell the start marker.
    QByteArray lastIsHalf = hex("00015a");
    for (quint32 v = 0; v <= 0xFF; ++v) {
        lastIsHalf[1] = char(v);
        const QByteArray body =
            char(DriverCommand::NTCRESPONSE) + hex("00000000000000") + lastIsHalf;
        if (quint8(Crc16::compute(body) >> 8) == 0xA5) {
            QTest::newRow("CRC, last data byte and CRC")
                << int(DriverCommand::NTCRESPONSE) << hex("00000000000000") + lastIsHalf << true;
            break;
        }
    }
}

// Each answer is delivered whole, cut once at every position, and byte by byte, both bare and
// behind noise. Exactly one packet equal to the answer must come out, with no CRC error and no
// bytes left pending.
void TestTulSerial::markerBytesInsideAnAnswer()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(bool, crc);
    const QByteArray frame = DriverSimulator::responseFrame(quint8(code), data, crc);
    const QByteArray packet = frame.mid(2, frame.size() - 4);
    // Guards the table itself: a row without the marker in its packet would test nothing.
    QVERIFY2(packet.contains(hex("5aa5")), "the row must hold the marker");
    // With no end marker inside the packet, the first 55aa ends the frame, so exactly one packet
    // is the only correct result.
    QVERIFY(!packet.contains(hex("55aa")));

    // noise with a start marker of its own and half of another
    const QByteArray noise = hex("005aa513375a");
    for (const QByteArray &lead : {QByteArray(), noise}) {
        const QByteArray wire = lead + frame;
        // 0: in one piece; 1 .. size-1: cut there; size: byte by byte
        for (int cut = 0; cut <= wire.size(); ++cut) {
            QList<QByteArray> chunks;
            if (cut == 0) {
                chunks << wire;
            } else if (cut < wire.size()) {
                chunks << wire.left(cut) << wire.mid(cut);
            } else {
                for (char b : wire)
                    chunks << QByteArray(1, b);
            }
            // A fresh link for each split keeps one split's leftovers from affecting the next.
            TULSerial link;
            QList<QByteArray> got;
            int crcErrors = 0;
            connect(&link, &TULSerial::packetDataChanged, this,
                    [&] { got << link.getPacketData(); });
            connect(&link, &TULSerial::crcErrorDetected, this, [&] { ++crcErrors; });
            for (const QByteArray &c : chunks)
                link.receiveChunk(c);
            // The label names the lead and the cut, so a failure shows which split broke assembly.
            const QByteArray where = (lead.isEmpty() ? "" : "behind noise, ") +
                                     (cut == 0            ? QByteArray("whole")
                                      : cut < wire.size() ? "cut at " + QByteArray::number(cut)
                                                          : QByteArray("byte by byte"));
            QVERIFY2(got == QList<QByteArray>{packet},
                     where + ": got " +
                         (got.isEmpty() ? QByteArray("nothing") : got.last().toHex()));
            QVERIFY2(crcErrors == 0, where.constData());
            QVERIFY(link.pendingBytes().isEmpty());
        }
    }
}

// Answers whose data contains the end marker 55aa. These are fed only in one piece, because a
// split could legitimately end the packet early.
void TestTulSerial::endMarkerBytesInAnAnswerInOnePiece_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("crc");
    // 21930 is 0x55AA, the end marker
    QTest::newRow("CRC, run time 21930")
        << int(DriverCommand::RUNTIMERESPONSE) << GroupPayloads::encodeRunTime(21930) << true;
    QTest::newRow("plain, voltage")
        << int(DriverCommand::VOLTRESPONSE) << hex("000155aa000200030004") << false;
    QTest::newRow("CRC, both markers")
        << int(DriverCommand::CURRENTRESPONSE) << hex("55aa00015aa50002") << true;
}

void TestTulSerial::endMarkerBytesInAnAnswerInOnePiece()
{
    // in pieces the first end marker must end the packet; in one piece the
    // whole answer is there to be found
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(bool, crc);
    const QByteArray frame = DriverSimulator::responseFrame(quint8(code), data, crc);
    TULSerial link;
    QSignalSpy crcErrors(&link, &TULSerial::crcErrorDetected);
    QList<QByteArray> got;
    connect(&link, &TULSerial::packetDataChanged, this, [&] { got << link.getPacketData(); });
    // The leading 5aa5ee is a stale start marker and a byte ahead of the real frame, which must be
    // discarded.
    link.receiveChunk(hex("5aa5ee") + frame);
    // The whole answer, including its inner 55aa, comes out as one packet.
    QCOMPARE(got, QList<QByteArray>{frame.mid(2, frame.size() - 4)});
    QCOMPARE(crcErrors.count(), 0);
}

// The rows show the shown-name format: port name, an em dash, the manufacturer (or the description
// if there is no manufacturer), vendor:product, then "SN" and the serial number when known. With
// nothing known, only the bare name is shown.
void TestTulSerial::shownPortNames_data()
{
    QTest::addColumn<QJsonObject>("identity");
    QTest::addColumn<QString>("shown");
    // The description is left out when a manufacturer is known.
    QTest::newRow("USB adapter, all known")
        << QJsonObject{{"vendorId", "0403"},
                       {"productId", "6001"},
                       {"serialNumber", "A1B2"},
                       {"manufacturer", "FTDI"},
                       {"description", "FT232R USB UART"}}
        << QStringLiteral("ttyUSB0 \u2014 FTDI 0403:6001 SN A1B2");
    QTest::newRow("no maker: the description")
        << QJsonObject{{"vendorId", "1a86"}, {"productId", "7523"}, {"description", "USB Serial"}}
        << QStringLiteral("ttyUSB0 \u2014 USB Serial 1a86:7523");
    QTest::newRow("ids only") << QJsonObject{{"vendorId", "0403"}, {"productId", "6001"}}
                              << QStringLiteral("ttyUSB0 \u2014 0403:6001");
    QTest::newRow("nothing known: the name") << QJsonObject{} << QStringLiteral("ttyUSB0");
}

void TestTulSerial::shownPortNames()
{
    QFETCH(QJsonObject, identity);
    QFETCH(QString, shown);
    QCOMPARE(SerialPortCatalog::shownName(QStringLiteral("ttyUSB0"), identity), shown);
}

// With system ports excluded and only a path that cannot exist, searchSerialPort finds nothing.
// The earlier list is then kept and portsChanged is not emitted.
void TestTulSerial::searchWithNoOpenablePortKeepsList()
{
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({QStringLiteral("/nonexistent/ttyNUV0")});
    TULSerial link;
    link.setPorts({QStringLiteral("earlier")});
    QSignalSpy changed(&link, &TULSerial::portsChanged);
    QCOMPARE(int(link.searchSerialPort()), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(link.getPorts(), QStringList{QStringLiteral("earlier")});
    // Clears the extra port so later tests see no leftover candidate.
    SerialPortCatalog::setExtraPorts({});
}

// Lock files are accepted as HDB's ten-character right-justified number, as plain text with or
// without a line end, as text with more lines after the number, or as a native 4-byte integer.
// Empty, wordy, negative and zero contents all yield 0.
void TestTulSerial::processInALockFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("pid");
    const qint32 binaryPid = 0x3120; // its low byte is a blank, its next a digit
    QTest::newRow("hdb") << QByteArray("      4242\n") << qint64(4242);
    QTest::newRow("text with newline") << QByteArray("4242\n") << qint64(4242);
    QTest::newRow("text without newline") << QByteArray("4242") << qint64(4242);
    QTest::newRow("text with a carriage return") << QByteArray("4242\r\n") << qint64(4242);
    QTest::newRow("qt lock file") << QByteArray("4242\nminicom\nhost\n") << qint64(4242);
    // A 4-byte file is read as a native binary integer even though its bytes also start like text,
    // giving 12576 (0x3120).
    QTest::newRow("binary") << QByteArray(reinterpret_cast<const char *>(&binaryPid), 4)
                            << qint64(binaryPid);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("words") << QByteArray("locked by minicom\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("-4242\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("         0\n") << qint64(0);
}

void TestTulSerial::processInALockFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, pid);
    // pidInLockFile parses only the bytes given to it, without touching the file system.
    QCOMPARE(DeviceLock::pidInLockFile(bytes), pid);
}

// The window's link too leaves a port alone while another program's lock
// names a running process, and touches not its lock; once it is gone the port opens.
void TestTulSerial::anotherProgramsLockKeepsThePortClosed()
{
    // A temporary folder is used so the test never sees or writes real system lock files.
    QTemporaryDir locks;
    QVERIFY(locks.isValid());
    DeviceLock::setLockFolder(locks.path());
    // The guard resets the lock folder to an empty string when the test returns, including after a
    // failed QVERIFY.
    const auto restore = qScopeGuard([] { DeviceLock::setLockFolder(QString()); });
    DriverSimulator sim;
    QVERIFY(sim.start());
    QProcess other;
    // The sleep process supplies a live PID that belongs to another program.
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(other.waitForStarted(5000));
    // This is the HDB format: the PID right-justified to ten characters, then a newline.
    const QByteArray bytes = QByteArray::number(other.processId()).rightJustified(10, ' ') + '\n';
    // The lock name is "LCK.." plus the device path without its first five characters, which is
    // the name the port reports for itself, with any '/' turned into '_'.
    const QString lockFile =
        locks.filePath(QStringLiteral("LCK..") + sim.devicePath().mid(5).replace('/', '_'));
    QFile f(lockFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    TULSerial link;
    link.openPort(sim.devicePath());
    // The port stays closed and is reported as taken, and the foreign lock must stay byte for byte
    // the same.
    QVERIFY(!link.isOpen());
    QVERIFY(link.isTaken(sim.devicePath()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    f.close();

    // Once the holder is gone, its lock names a dead process, and the next open succeeds.
    other.kill();
    QVERIFY(other.waitForFinished(5000));
    link.openPort(sim.devicePath());
    QVERIFY(link.isOpen());
    QVERIFY(!link.isTaken(sim.devicePath()));
    link.closePort();
}

// Anyone may write the lock folder: a FIFO named as a port's lock is no lock,
// and reading it must not wait for a writer that never comes.
void TestTulSerial::fifoInTheLockFolderHoldsNothingUp()
{
    QTemporaryDir locks;
    QVERIFY(locks.isValid());
    DeviceLock::setLockFolder(locks.path());
    const auto restore = qScopeGuard([] { DeviceLock::setLockFolder(QString()); });
    DriverSimulator sim;
    QVERIFY(sim.start());
    const QString fifo =
        locks.filePath(QStringLiteral("LCK..") + sim.devicePath().mid(5).replace('/', '_'));
    // The FIFO takes the lock file's name, so opening the port has to read a lock file that would
    // block a plain read.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TULSerial link;
    link.openPort(sim.devicePath());
    // Reaching this line at all shows the lock check did not wait on the FIFO, and the open went
    // ahead because a FIFO is not taken as a lock.
    QVERIFY(link.isOpen());
    link.closePort();
}

void TestTulSerial::unopenablePortIsLeftClosedAndNamed()
{
    // QSignalSpy can record serialError only once its argument type is registered with the
    // meta-type system.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    TULSerial link;
    QSignalSpy errors(&link, &TULSerial::serialError);
    QSignalSpy connectedSpy(&link, &TULSerial::connected);
    link.openPort(QStringLiteral("/nonexistent/ttyNUV0"));
    QVERIFY(errors.count() >= 1);
    QCOMPARE(connectedSpy.count(), 0);
    QVERIFY(!link.isOpen());
    // A failed open leaves no port name behind, so callers cannot mistake the link for connected.
    QVERIFY(link.portName().isEmpty());
}

void TestTulSerial::openPortStaysOpenWhenOpenedAgain_data()
{
    QTest::addColumn<bool>("byPath");
    QTest::newRow("named by its path") << true;
    QTest::newRow("named as the port names itself") << false;
}

void TestTulSerial::openPortStaysOpenWhenOpenedAgain()
{
    // every probe opens the port; an open port must not be closed and opened
    // again, which would let its lock go each time
    QFETCH(bool, byPath);
    DriverSimulator sim;
    QVERIFY(sim.start());
    // The port is named either by its full path or by the short name it reports.
    const QString name = byPath ? sim.devicePath() : sim.devicePath().mid(5);
    TULSerial link;
    QSignalSpy opened(&link, &TULSerial::connected);
    link.openPort(name);
    QCOMPARE(opened.count(), 1);
    // The file descriptor is saved so that any hidden close and reopen would show up as a
    // different handle.
    const int fd = int(link.serialPort()->handle());
    for (int i = 0; i < 3; ++i)
        link.openPort(name);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(int(link.serialPort()->handle()), fd);
    QVERIFY(link.isOpen());
}

// "usb:SN-A" names an adapter by its serial number rather than by a path. Each open looks the
// serial up again in the identities currently known, so the port follows its adapter across
// re-enumeration.
void TestTulSerial::usbNameFollowsItsAdapterAtEveryOpen()
{
    DriverSimulator first;
    DriverSimulator second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    // Builds the identity list, with each adapter given only a path and a serial number plus
    // shared ids. An empty path leaves that adapter out, as if it were unplugged.
    const auto adapters = [](const QString &a, const QString &b) {
        QVector<SerialPortCatalog::Identity> ids;
        if (!a.isEmpty())
            ids.append({a, QStringLiteral("SN-A"), "0403", "6001", "FTDI", QString()});
        if (!b.isEmpty())
            ids.append({b, QStringLiteral("SN-B"), "0403", "6001", "FTDI", QString()});
        return ids;
    };
    // The destructor clears the test identities on every way out of the test, including after a
    // failed QVERIFY.
    struct Restore {
        ~Restore() { SerialPortCatalog::setTestIdentities({}, false); }
    } restore;
    TULSerial link;
    // not plugged in yet: nothing opened, and said why
    SerialPortCatalog::setTestIdentities(adapters(QString(), second.devicePath()));
    link.openPort(QStringLiteral("usb:SN-A"));
    QVERIFY(!link.isOpen());
    // openFailure explains why the last open of that name failed, and here it must mention the
    // missing serial.
    QVERIFY2(link.openFailure(QStringLiteral("usb:SN-A")).contains(QLatin1String("SN-A")),
             qPrintable(link.openFailure(QStringLiteral("usb:SN-A"))));
    // it arrives: the next open finds it
    SerialPortCatalog::setTestIdentities(adapters(first.devicePath(), second.devicePath()));
    link.openPort(QStringLiteral("usb:SN-A"));
    QVERIFY(link.isOpen());
    QCOMPARE(link.serialPort()->portName(), first.devicePath().mid(5));
    QVERIFY(link.openFailure(QStringLiteral("usb:SN-A")).isEmpty());
    // the two re-enumerate in the other order: the name goes with its adapter
    SerialPortCatalog::setTestIdentities(adapters(second.devicePath(), first.devicePath()));
    link.openPort(QStringLiteral("usb:SN-A"));
    QVERIFY(link.isOpen());
    QCOMPARE(link.serialPort()->portName(), second.devicePath().mid(5));
    // gone: the port it held is another adapter's now, closed and never written
    SerialPortCatalog::setTestIdentities(adapters(QString(), first.devicePath()));
    link.openPort(QStringLiteral("usb:SN-A"));
    // The held port now belongs to SN-B, so the link must not stay open on it.
    QVERIFY(!link.isOpen());
}

NUV_TEST_MAIN(TestTulSerial)
#include "tst_tulserial.moc"
