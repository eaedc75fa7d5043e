#include "crc16.h"
#include "serialportcatalog.h"
#include "testenvironment.h"
#include "testframes.h"
#include "tulserial.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace TestFrames;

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

    void searchWithNoOpenablePortKeepsList();
    void unopenablePortIsLeftClosedAndNamed();
};

void TestTulSerial::crcVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("crc");
    QTest::newRow("check string") << QByteArray("123456789") << 9 << 0x29B1;
    QTest::newRow("abc") << QByteArray("abc") << 3 << 0x514A;
    QTest::newRow("empty range") << QByteArray("abc") << 0 << 0xFFFF;
    QTest::newRow("command 1") << hex("01") << 1 << 0xF1D1;
    QTest::newRow("start-up self-check") << hex("1ab28312") << 4 << 0x1BEB;
    QTest::newRow("length past the end is clamped") << QByteArray("abc") << 10 << 0x514A;
}

void TestTulSerial::crcVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, length);
    QFETCH(int, crc);
    QCOMPARE(int(Crc16::compute(data, length)), crc);
}

void TestTulSerial::requestFrames_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("READFW with CRC") << 1 << QByteArray() << true << hex("5aa5fff001f1d155aa");
    QTest::newRow("READBARCODE plain") << 3 << QByteArray() << false << hex("5aa5ff000355aa");
    const QByteArray payload = hex("0102");
    const quint16 c = Crc16::compute(hex("120102"));
    QByteArray withCrc = hex("5aa5fff0120102");
    withCrc.append(char(c >> 8)).append(char(c & 0xFF)).append(hex("55aa"));
    QTest::newRow("payload covered by CRC") << 0x12 << payload << true << withCrc;
}

void TestTulSerial::requestFrames()
{
    QFETCH(int, cmd);
    QFETCH(QByteArray, payload);
    QFETCH(bool, crc);
    QFETCH(QByteArray, frame);
    QCOMPARE(TULSerial::buildFrame(uchar(cmd), payload, crc, 0xFF).toHex(), frame.toHex());
}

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
    QTest::newRow("stale start marker is superseded")
        << QList<QByteArray>{hex("5aa50fff0203") + fw} << QList<QByteArray>{fwPacket};
    const QByteArray plain = plainFrame(hex("0a00010002"));
    QTest::newRow("two packets in turn")
        << QList<QByteArray>{fw, plain}
        << QList<QByteArray>{fwPacket, plain.mid(2, plain.size() - 4)};
}

void TestTulSerial::assembly()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, packets);
    TULSerial link;
    QList<QByteArray> got;
    connect(&link, &TULSerial::packetDataChanged, this, [&] { got << link.getPacketData(); });
    for (const QByteArray &c : chunks)
        link.receiveChunk(c);
    QCOMPARE(got, packets);
    QVERIFY(link.pendingBytes().isEmpty());
}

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
    link.receiveChunk(crcFrame(QByteArray("\x04"
                                          "AB123",
                                          6)));
    QCOMPARE(order, QStringList{"packet"});
}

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
    link.receiveChunk(hex("0102") + f.left(1));
    QCOMPARE(packets.count(), 0);
    link.receiveChunk(f.mid(1));
    QCOMPARE(packets.count(), 1);
    QCOMPARE(link.getPacketData().toHex(), hex("00000a00010002").toHex());
}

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

void TestTulSerial::receiverMaySendFromInsideDelivery()
{
    TULSerial link;
    QList<QByteArray> got;
    connect(&link, &TULSerial::packetDataChanged, this, [&] {
        got << link.getPacketData();
        if (got.size() == 1) // a receiver feeding more bytes re-enters assembly
            link.receiveChunk(plainFrame(hex("0b0005")));
    });
    link.receiveChunk(plainFrame(hex("0a0001")));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(1).toHex(), hex("00000b0005").toHex());
}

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
    SerialPortCatalog::setExtraPorts({});
}

void TestTulSerial::unopenablePortIsLeftClosedAndNamed()
{
    qRegisterMetaType<QSerialPort::SerialPortError>();
    TULSerial link;
    QSignalSpy errors(&link, &TULSerial::serialError);
    QSignalSpy connectedSpy(&link, &TULSerial::connected);
    link.openPort(QStringLiteral("/nonexistent/ttyNUV0"));
    QVERIFY(errors.count() >= 1);
    QCOMPARE(connectedSpy.count(), 0);
    QVERIFY(!link.isOpen());
    QVERIFY(link.portName().isEmpty());
}

NUV_TEST_MAIN(TestTulSerial)
#include "tst_tulserial.moc"
