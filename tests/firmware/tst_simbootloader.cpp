/*
 * Feeds byte strings to a simulated bootloader chip and compares everything it answers, as hex
 * text, with the bytes expected from the serial bootloader protocol. Each protocol row picks one
 * setup that configures the chip before feeding: read protection, a write-protection mask, ignored
 * sync, a page that no longer erases, or 2048 zero bytes at FlashBase. In the answers 0x79
 * acknowledges and 0x1F refuses; commands travel as a byte followed by its complement, addresses
 * and data with an XOR checksum. The restarts test feeds in steps, checking the noise a restart
 * emits, the byte it swallows, and the silence after go.
 */
#include "simbootloaderchip.h"
#include "testenvironment.h"

#include <QApplication>
#include <QtTest>

namespace
{
// Row setups, stored as int in the data table; protocol() applies each with one chip setter.
enum Setup { Plain, ReadProtected, WriteProtected, SyncIgnored, Programmed, BadPage };

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}
} // namespace

// The simulated bootloader answers as AN3155 describes; the firmware tests
// rely on it.
class TestSimBootloader : public QObject
{
    Q_OBJECT

private slots:
    void protocol_data();
    void protocol();
    void restarts();
};

void TestSimBootloader::protocol_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    // Before synchronising the chip answers only 0x7F, acknowledging it with 0x79; under
    // SyncIgnored it answers not even that.
    QTest::newRow("sync") << int(Plain) << hex("7f") << hex("79");
    QTest::newRow("no sync") << int(SyncIgnored) << hex("7f7f") << QByteArray();
    QTest::newRow("only 0x7F synchronises") << int(Plain) << hex("00ff7f") << hex("79");
    // Once synchronised, 0x7F is a command byte; the second 0x7F stands where its complement 0x80
    // belongs, so it is refused with 0x1F, and the lone third byte gets no answer.
    QTest::newRow("0x7F once synchronised is a command")
        << int(Plain) << hex("7f7f7f") << hex("791f");
    // Each command byte is followed by its complement, 0x00 then 0xFF; the answer frames its data
    // between two acknowledges.
    QTest::newRow("get") << int(Plain) << hex("7f00ff")
                         << hex("79"
                                "790b31000102112131446373829279");
    QTest::newRow("get version") << int(Plain) << hex("7f01fe")
                                 << hex("79"
                                        "7931000079");
    QTest::newRow("get id") << int(Plain) << hex("7f02fd")
                            << hex("79"
                                   "7901044079");
    // 0x02 followed by 0xFC instead of 0xFD is refused; the same command sent right after with
    // 0xFD is answered as usual.
    QTest::newRow("wrong complement") << int(Plain) << hex("7f02fc02fd")
                                      << hex("79"
                                             "1f"
                                             "7901044079");
    // A command the chip does not know is refused even with a correct complement, 0x05 then 0xFA.
    QTest::newRow("unknown command") << int(Plain) << hex("7f05fa")
                                     << hex("79"
                                            "1f");
    // The address 1F F8 00 00 carries the XOR of its bytes, 0xE7, and the count 0x0F with
    // complement 0xF0 asks for 16 bytes; four acknowledges come first, for sync, command, address
    // and count.
    QTest::newRow("read option bytes") << int(WriteProtected) << hex("7f11ee1ff80000e70ff0")
                                       << hex("79"
                                              "79"
                                              "79"
                                              "79"
                                              "aa0055ff"
                                              "70808f7f"
                                              "0100feff"
                                              "0000ffff");
    // 0xE6 instead of 0xE7 refuses the address after the command was acknowledged.
    QTest::newRow("read memory, wrong address checksum") << int(Plain) << hex("7f11ee1ff80000e6")
                                                         << hex("79"
                                                                "79"
                                                                "1f");
    // Under read protection read memory is refused right at its command byte, while identification
    // still answers.
    QTest::newRow("read-protected: read memory refused") << int(ReadProtected) << hex("7f11ee")
                                                         << hex("79"
                                                                "1f");
    QTest::newRow("read-protected: identification answers") << int(ReadProtected) << hex("7f02fd")
                                                            << hex("79"
                                                                   "7901044079");
    // Address 08 00 01 00 has XOR 0x09; 0x03 announces 4 bytes, and 0x03 ^ 0xA1 ^ 0xB2 ^ 0xC3 ^
    // 0xD4 = 0x07 checks them. The write acknowledges command, address and data; the read
    // acknowledges command, address and count, then returns the written bytes.
    QTest::newRow("write 4 bytes, read them back") << int(Plain)
                                                   << hex("7f31ce0800010009"
                                                          "03a1b2c3d4"
                                                          "07"
                                                          "11ee0800010009"
                                                          "03fc")
                                                   << hex("79"
                                                          "797979"
                                                          "7979"
                                                          "79a1b2c3d4");
    // Count 0x02 means 3 bytes; their checksum 0xD2 is correct, yet the block is refused after
    // command and address were acknowledged.
    QTest::newRow("write of 3 bytes refused") << int(Plain)
                                              << hex("7f31ce0800000008"
                                                     "02a1b2c3"
                                                     "d2")
                                              << hex("79"
                                                     "7979"
                                                     "1f");
    // 0xC8 in place of the 0x07 computed for these bytes above refuses the block.
    QTest::newRow("write with a wrong checksum refused") << int(Plain)
                                                         << hex("7f31ce0800000008"
                                                                "03a1b2c3d4"
                                                                "c8")
                                                         << hex("79"
                                                                "7979"
                                                                "1f");
    // The Programmed setup has zeros at FlashBase; writing FF FF FF FF over them is refused, 0x03
    // being the XOR of count and data.
    QTest::newRow("write over written bytes refused") << int(Programmed)
                                                      << hex("7f31ce0800000008"
                                                             "03ffffffff"
                                                             "03")
                                                      << hex("79"
                                                             "7979"
                                                             "1f");
    // Under write-protection mask 0x1 the same valid write to 0x08000000 is refused.
    QTest::newRow("write into a protected sector refused") << int(WriteProtected)
                                                           << hex("7f31ce0800000008"
                                                                  "03a1b2c3d4"
                                                                  "07")
                                                           << hex("79"
                                                                  "7979"
                                                                  "1f");
    // Address 20 00 07 FC with XOR 0xDB is accepted in the plain setup, with the same three
    // acknowledges as the flash write.
    QTest::newRow("write to RAM") << int(Plain)
                                  << hex("7f31ce200007fcdb"
                                         "0300000000"
                                         "03")
                                  << hex("79"
                                         "797979");
    // 0x0001 asks for two pages, 0x0000 and 0x0001, and the XOR of all these bytes is 0x00;
    // reading 4 bytes at 0x08000000 then shows FF FF FF FF where the setup had zeros.
    QTest::newRow("extended erase of pages 0 and 1") << int(Programmed)
                                                     << hex("7f44bb"
                                                            "0001"
                                                            "0000"
                                                            "0001"
                                                            "00"
                                                            "11ee0800000008"
                                                            "03fc")
                                                     << hex("79"
                                                            "7979"
                                                            "7979"
                                                            "79ffffffff");
    // The same request with checksum 0x01 instead of 0x00 is refused after the command was
    // acknowledged.
    QTest::newRow("extended erase, wrong checksum") << int(Plain)
                                                    << hex("7f44bb"
                                                           "0001"
                                                           "0000"
                                                           "0001"
                                                           "01")
                                                    << hex("79"
                                                           "79"
                                                           "1f");
    // One page, number 3, with checksum 0x03, is refused under write-protection mask 0x1.
    QTest::newRow("extended erase of a protected page") << int(WriteProtected)
                                                        << hex("7f44bb"
                                                               "0000"
                                                               "0003"
                                                               "03")
                                                        << hex("79"
                                                               "79"
                                                               "1f");
    // Page 0x0080, 128, is refused in the plain setup although its checksum 0x80 is correct.
    QTest::newRow("extended erase of page 128") << int(Plain)
                                                << hex("7f44bb"
                                                       "0000"
                                                       "0080"
                                                       "80")
                                                << hex("79"
                                                       "79"
                                                       "1f");
    // setBadPage(5) makes page 5 fail, so erasing pages 4 and 5, checksum 0x00, is refused.
    QTest::newRow("extended erase of a page that no longer erases") << int(BadPage)
                                                                    << hex("7f44bb"
                                                                           "0001"
                                                                           "0004"
                                                                           "0005"
                                                                           "00")
                                                                    << hex("79"
                                                                           "79"
                                                                           "1f");
    // as a failed upgrade leaves it: still synchronised, 0x7F is a command byte
    // and the next one refuses it
    QTest::newRow("after a refused erase, 0x7F twice is refused once") << int(BadPage)
                                                                       << hex("7f44bb"
                                                                              "0000"
                                                                              "0005"
                                                                              "05"
                                                                              "7f7f"
                                                                              "02fd")
                                                                       << hex("79"
                                                                              "79"
                                                                              "1f"
                                                                              "1f"
                                                                              "790104"
                                                                              "4079");
    // 0x73 with its complement is acknowledged twice, then the chip restarts: 02 FD before a new
    // sync gets no answer, and the 0x7F after it is acknowledged as a fresh sync.
    QTest::newRow("write unprotect restarts the chip") << int(WriteProtected)
                                                       << hex("7f738c"
                                                              "02fd"
                                                              "7f")
                                                       << hex("79"
                                                              "7979"
                                                              "79");
    // After 0x92 and its two acknowledges the chip stays silent, even to 0x7F and a command.
    QTest::newRow("readout unprotect leaves it silent") << int(ReadProtected)
                                                        << hex("7f926d"
                                                               "7f02fd")
                                                        << hex("79"
                                                               "7979");
    // Go to 08 00 00 00, XOR 0x08, is acknowledged for command and address; the 02 FD after it
    // gets no answer because the chip now runs.
    QTest::newRow("go") << int(Programmed)
                        << hex("7f21de0800000008"
                               "02fd")
                        << hex("79"
                               "7979");
}

void TestSimBootloader::protocol()
{
    QFETCH(int, setup);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);

    SimBootloaderChip chip;
    if (setup == ReadProtected)
        chip.setReadProtected(true);
    if (setup == WriteProtected)
        chip.setWriteProtection(0x1);
    if (setup == SyncIgnored)
        chip.setSyncIgnored(true);
    if (setup == BadPage)
        chip.setBadPage(5);
    if (setup == Programmed)
        chip.setFlash(SimBootloaderChip::FlashBase, QByteArray(2048, char(0)));
    // Comparing as hex text shows the differing bytes in a failure message.
    QCOMPARE(chip.feed(input).toHex(), output.toHex());
}

void TestSimBootloader::restarts()
{
    SimBootloaderChip chip;
    // The first byte after a restart is lost, and a restart emits 0x79 after 5000 µs.
    chip.setRestartSwallowsByte(true);
    chip.setRestartNoise(0x79, 5000);
    QCOMPARE(chip.feed(hex("7f")).toHex(), QByteArray("79"));
    chip.restart();
    // takeOutput returns the pieces the chip emitted on its own, each with its delay; the restart
    // left exactly one.
    const QVector<SimBootloaderChip::Piece> noise = chip.takeOutput();
    QCOMPARE(noise.size(), 1);
    QCOMPARE(noise.first().delayUs, qint64(5000));
    QCOMPARE(chip.feed(hex("7f7f")).toHex(), QByteArray("79")); // the first one is lost
    // Four zero bytes at FlashBase, then command 0x21 with its complement and address 08 00 00 00
    // with XOR 0x08; the chip is already synchronised from the 0x7F above.
    chip.setFlash(SimBootloaderChip::FlashBase, hex("00000000"));
    chip.feed(hex("21de0800000008"));
    QVERIFY(chip.state() == SimBootloaderChip::State::Running);
    QCOMPARE(chip.startAddress(), SimBootloaderChip::FlashBase);
    QCOMPARE(chip.feed(hex("7f02fd")), QByteArray()); // the firmware has the line
}

NUV_TEST_MAIN(TestSimBootloader)
#include "tst_simbootloader.moc"
