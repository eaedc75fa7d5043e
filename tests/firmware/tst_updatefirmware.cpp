/*
 * Tests the firmware upgrader against a simulated bootloader chip reached over a serial device
 * path, through the upgrade's erase, program and verify stages and the flag-word write and start
 * that follow them. One SimBootloaderHost is started once for the whole class, and its chip is
 * reset to an unpaced 8E1 line before every test. Tests reach the chip only through onChip, which
 * passes a callback to the host to set up faults or to read back flash, logs and counters after
 * the upgrade. Each test writes its image as an Intel HEX file into a temporary directory, runs
 * UpdateFirmware with ScriptedDialogs recording its progress dialogs and message boxes, and then
 * compares the return code, the dialogs and the chip's state.
 */
#include "hexwriter.h"
#include "pseudoterminal.h"
#include "scripteddialogs.h"
#include "simbootloader.h"
#include "simbootloaderhost.h"
#include "testenvironment.h"
#include "updatefirmware.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
using Chip = SimBootloaderChip;

// Every flash address in these tests is an offset from this base, e.g. Flash + 0x400 for a load 1
// KiB in.
constexpr quint32 Flash = Chip::FlashBase;
// Bootloader command bytes; the tests use them only to ask the chip, through countOf, how many of
// a command it received.
constexpr quint8 CmdReadMemory = 0x11;
constexpr quint8 CmdGo = 0x21;
constexpr quint8 CmdWriteMemory = 0x31;
constexpr quint8 CmdExtendedErase = 0x44;
constexpr quint8 CmdWriteUnprotect = 0x73;

// The expected labels include their trailing spaces and are compared exactly; fullUpgrade also
// checks that each is 40 characters long.
const QString EraseLabel = QStringLiteral("    Erasing STM chip...                 ");
const QString ProgramLabel = QStringLiteral("    Programming STM chip...             ");
const QString VerifyLabel = QStringLiteral("    Verifying STM chip...               ");

// Keeps the write-log entries whose start address lies in [Flash, Flash + FlashSize), in log
// order. Only the start is tested, so a block that starts inside the flash counts even if its end
// runs past it.
QList<Chip::WriteBlock> flashWrites(const QVector<Chip::WriteBlock> &log)
{
    QList<Chip::WriteBlock> out;
    for (const Chip::WriteBlock &w : log)
        if (w.address >= Flash && w.address < Flash + Chip::FlashSize)
            out.append(w);
    return out;
}

// Collects the upgrade's debug output while it lives.
class DebugLog
{
public:
    // Sets s_current before installing the handler, so the first message is already captured;
    // since s_current is a single static, only one DebugLog should be alive at a time. The filter
    // rule turns on debug output for the nuv.firmware category.
    DebugLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugLog::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("nuv.firmware.debug=true"));
    }
    ~DebugLog()
    {
        // Clears the filter rules and puts back the handler that was in place before, so later
        // tests neither log debug output nor feed a destroyed object.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Substring match against each captured line; true on the first hit, false when nothing
    // matched or nothing was captured.
    bool contains(const QString &text) const
    {
        for (const QString &l : lines)
            if (l.contains(text))
                return true;
        return false;
    }
    QStringList lines;

private:
    // Takes messages of every type and category while an instance is alive and does not pass them
    // on to the previous handler, so output is held in lines instead of printed.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (s_current)
            s_current->lines.append(msg);
    }
    static DebugLog *s_current;
    QtMessageHandler m_previous = nullptr;
};
DebugLog *DebugLog::s_current = nullptr;

// Labels of the progress dialogs in the order ScriptedDialogs recorded them, used to check which
// stages ran.
QStringList labels(const ScriptedDialogs &dialogs)
{
    QStringList out;
    for (const ScriptedDialogs::Progress &p : dialogs.progress)
        out << p.label;
    return out;
}
} // namespace

// QtTest runs each private slot as a test case; a slot with a _data twin runs once per row that
// twin adds.
class TestUpdateFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fullUpgrade_data();
    void fullUpgrade();
    void eraseCoversImage_data();
    void eraseCoversImage();
    void refusedImages_data();
    void refusedImages();
    void imagesOutsideTheFlash_data();
    void imagesOutsideTheFlash();
    void writeBlocks_data();
    void writeBlocks();
    void optionBytesAnswerIsWhole();
    void protectionAndRestarts_data();
    void protectionAndRestarts();
    void readProtectedChip();
    void writeFailures_data();
    void writeFailures();
    void failedUpgradeIsNeverStarted_data();
    void failedUpgradeIsNeverStarted();
    void synchronisedBootloaderGoesOn_data();
    void synchronisedBootloaderGoesOn();
    void silentLineEndsAtTheSyncLimit();
    void unansweredConnectionEndsUpgrade_data();
    void unansweredConnectionEndsUpgrade();
    void emptyPortNameUsesCom7();
    void resultBoxTexts();
    void lineTakenOverAndHandedBack();
    void lineLostMidUpgrade_data();
    void lineLostMidUpgrade();

private:
    // Writes image as a HEX file loaded at address and returns its URL; see the definition for
    // naming.
    QUrl hexFile(const QByteArray &image, quint32 address = Flash);
    // Every chip setup and readback goes through this, so the tests touch the simulated bootloader
    // only inside m_host.run.
    void onChip(const std::function<void(SimBootloader *)> &fn) { m_host.run(fn); }
    // Reads length bytes from the chip's flash, starting at Flash.
    QByteArray flash(int length);

    // Started once in initTestCase and stopped in cleanupTestCase; its chip is reset in init, so
    // faults set by one test do not carry over.
    SimBootloaderHost m_host;
    QString m_device;
    QTemporaryDir m_dir;
    // Numbers the generated files; both hexFile and refusedImages increment it, so the two never
    // reuse a name.
    int m_files = 0;
};

QUrl TestUpdateFirmware::hexFile(const QByteArray &image, quint32 address)
{
    // Pre-incrementing gives image1.hex, image2.hex and so on, so each call makes a new file and
    // URLs returned earlier stay valid within the test. A write failure ends the whole run through
    // qFatal, not just the test.
    const QString path = m_dir.filePath(QStringLiteral("image%1.hex").arg(++m_files));
    if (!HexWriter::writeFile(path, image, address))
        qFatal("cannot write %s", qPrintable(path));
    return QUrl::fromLocalFile(path);
}

QByteArray TestUpdateFirmware::flash(int length)
{
    QByteArray out;
    // The read happens inside the host callback; out is captured by reference and holds the bytes
    // once run returns.
    onChip([&](SimBootloader *b) { out = b->chip().flash(Flash, length); });
    return out;
}

void TestUpdateFirmware::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // If the host does not start, the error text is shown and no test can run; the device path is
    // read only after a successful start.
    QVERIFY2(m_host.start(&error), qPrintable(error));
    m_device = m_host.devicePath();
}

void TestUpdateFirmware::init()
{
    // Runs before each test: a fresh chip, an unpaced line and 8 data bits with even parity. Tests
    // that want byte-by-byte pacing or faults set them afterwards.
    onChip([](SimBootloader *b) {
        b->resetChip();
        b->setPaced(false);
        b->setBitsPerByte(SimBootloader::BitsEvenParity);
    });
}

void TestUpdateFirmware::cleanupTestCase()
{
    m_host.stop();
}

void TestUpdateFirmware::fullUpgrade_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("lastLengthByte");

    // lastLengthByte is the length byte of the last write block, i.e. its byte count minus one.
    // 4096 and 65536 divide into whole 256-byte blocks, so every block sends 0xFF.
    QTest::newRow("4 KiB, byte by byte at 115200 8E1") << 4096 << true << 0xFF;
    QTest::newRow("64 KiB, byte by byte at 115200 8E1") << 65536 << true << 0xFF;
    // 2001 = 7 * 256 + 209; the 209-byte tail is padded to 212, the next multiple of four, so its
    // length byte is 211 = 0xD3.
    QTest::newRow("2001 bytes: last block padded to whole words") << 2001 << false << 0xD3;
}

void TestUpdateFirmware::fullUpgrade()
{
    QFETCH(int, size);
    QFETCH(bool, paced);
    QFETCH(int, lastLengthByte);

    // Paced rows feed the line byte by byte, which covers answers arriving in pieces.
    onChip([paced](SimBootloader *b) { b->setPaced(paced); });
    const QByteArray image = HexWriter::sampleImage(size, quint32(size));
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // The code comes back as an int, so the enum is cast for the comparison; after success the
    // port must be closed and no message box shown.
    QCOMPARE(fw.upgradeFirmware(hexFile(image), m_device), int(UpdateFirmware::Programmed));
    QVERIFY(!fw.isPortOpen());
    QVERIFY(dialogs.boxes.isEmpty());

    QVector<Chip::WriteBlock> log;
    Chip::State state;
    quint32 start = 0;
    onChip([&](SimBootloader *b) {
        log = b->chip().writeLog();
        state = b->chip().state();
        start = b->chip().startAddress();
    });
    QVERIFY(flash(size) == image);
    // Everything past the image must still read as erased 0xFF, so the upgrade wrote nothing
    // beyond its blocks.
    QVERIFY(flash(Chip::FlashSize).mid(size).count(char(0xFF)) == Chip::FlashSize - size);

    // blocks of 256 bytes, the last one padded with erased flash to whole words
    const QList<Chip::WriteBlock> writes = flashWrites(log);
    // Rounds up to whole blocks: 2001 bytes give (2001 + 255) / 256 = 8 writes, 4096 give 16.
    QCOMPARE(writes.size(), (size + 255) / 256);
    // All blocks but the last are full and contiguous from Flash, e.g. the third at Flash + 0x200.
    for (int i = 0; i < writes.size() - 1; ++i) {
        QCOMPARE(writes.at(i).address, Flash + quint32(i) * 256);
        QCOMPARE(int(writes.at(i).lengthByte), 0xFF);
    }
    QCOMPARE(int(writes.last().lengthByte), lastLengthByte);
    // Image bytes in the last block: for 2001, 2001 - 7 * 256 = 209; it must be followed by 0xD3 +
    // 1 - 209 = 3 bytes of 0xFF. For 4096 the tail is 256 and the padding is empty.
    const int tail = size - (writes.size() - 1) * 256;
    QCOMPARE(writes.last().data.toHex(),
             (image.right(tail) + QByteArray(lastLengthByte + 1 - tail, char(0xFF))).toHex());

    // the flag word cleared, then the firmware started
    QCOMPARE(log.last().address, Chip::FlagWordAddress);
    QCOMPARE(log.last().data, QByteArray(4, char(0)));
    // After the flag word, the chip must be running from the flash base, i.e. Go was sent to
    // Flash.
    QVERIFY(state == Chip::State::Running);
    QCOMPARE(start, Flash);

    // Exactly three progress dialogs, in stage order; a failing stage leaves later labels out, as
    // writeFailures shows.
    QCOMPARE(labels(dialogs), QStringList() << EraseLabel << ProgramLabel << VerifyLabel);
    for (const QString &label : labels(dialogs))
        QCOMPARE(label.size(), 40);
    const ScriptedDialogs::Progress &erase = dialogs.progress.at(0);
    // For these images the erase dialog always counts 128 pages: maximum 127, last value 128,
    // reached in 16 steps.
    QCOMPARE(erase.maximum, 127);
    QCOMPARE(erase.values.size(), 16);
    QCOMPARE(erase.values.last(), 128);
    // Programming and verifying each report once per write block, with the image size as maximum
    // and final value.
    for (int i : {1, 2}) {
        const ScriptedDialogs::Progress &p = dialogs.progress.at(i);
        QCOMPARE(p.maximum, size);
        QCOMPARE(p.values.size(), writes.size());
        QCOMPARE(p.values.last(), size);
        QVERIFY(p.finished);
    }
}

void TestUpdateFirmware::eraseCoversImage_data()
{
    QTest::addColumn<bool>("smallPages");
    QTest::addColumn<int>("offset"); // of the load address from the flash start
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pages");

    // Erasing starts at page 0 and reaches past the image's end: 20480 bytes in 128-byte pages are
    // exactly 160 pages.
    QTest::newRow("128-byte pages, 20 KiB over 20 KiB") << true << 0 << 20480 << 160;
    // 20481 bytes need 161 pages of 128 bytes, yet 168 are expected, the next multiple of eight.
    QTest::newRow("128-byte pages, last page partly used") << true << 0 << 20481 << 168;
    // A load 4 KiB in still erases from page 0: (4096 + 20480) / 128 = 192 pages.
    QTest::newRow("128-byte pages, loaded 4 KiB in") << true << 4096 << 20480 << 192;
    // 4096 bytes fill only 32 small pages, but at least 128 pages are erased.
    QTest::newRow("128-byte pages, small image: 128 pages still") << true << 0 << 4096 << 128;
    // With 1 KiB pages the 20 KiB image spans 20 pages, and the erase still covers the usual 128.
    QTest::newRow("1 KiB pages, 20 KiB: the usual 128") << false << 0 << 20480 << 128;
}

void TestUpdateFirmware::eraseCoversImage()
{
    QFETCH(bool, smallPages);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(int, pages);

    // older firmware fills the flash as far as the new image reaches
    const QByteArray old = HexWriter::sampleImage(offset + size, 21);
    // The page size is set before the old image is loaded, so the old data lies in the pages the
    // erase is expected to clear.
    onChip([&](SimBootloader *b) {
        b->chip().setSmallPages(smallPages);
        b->chip().setFlash(Flash, old);
    });
    const QByteArray image = HexWriter::sampleImage(size, 22);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QCOMPARE(fw.upgradeFirmware(hexFile(image, Flash + quint32(offset)), m_device),
             int(UpdateFirmware::Programmed));
    // The new image must sit at its load offset; the bytes before it are not checked.
    QVERIFY(flash(offset + size).mid(offset) == image);

    QVector<int> erased;
    onChip([&](SimBootloader *b) { erased = b->chip().erasedPages(); });
    QVector<int> expected;
    for (int p = 0; p < pages; ++p)
        expected << p;
    // Erased pages must be exactly 0 to pages - 1, in ascending order, with no repeats and none
    // beyond.
    QCOMPARE(erased, expected);
    const ScriptedDialogs::Progress &erase = dialogs.progress.at(0);
    QCOMPARE(erase.label, EraseLabel);
    // The erase dialog's maximum is one less than the page count, and its final value is the count
    // itself, e.g. 127 and 128.
    QCOMPARE(erase.maximum, pages - 1);
    // One progress step per erase group, so the step count is pages divided by PagesPerErase.
    QCOMPARE(erase.values.size(), pages / UpdateFirmware::PagesPerErase);
    QCOMPARE(erase.values.last(), pages);
    QVERIFY(erase.finished);
}

void TestUpdateFirmware::refusedImages_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or empty for a generated image
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Codes: 1 for a missing file, 2 for an invalid HEX file, 4 for a bad size or load address,
    // each with its resultText.
    QTest::newRow("missing file") << "no_such_file.hex" << 0 << 1 << "HEX file does not exist.";
    QTest::newRow("one wrong checksum")
        << "bad_checksum.hex" << 0 << 4 << "Invalid binary image size, or load address.";
    QTest::newRow("only an end-of-file record")
        << "eof_only.hex" << 0 << 4 << "Invalid binary image size, or load address.";
    QTest::newRow("2000 bytes") << QString() << 2000 << 4
                                << "Invalid binary image size, or load address.";
    // a copy cut short would leave the tail of the flash unwritten
    QTest::newRow("no end-of-file record") << "cut" << 4096 << 2 << "Invalid HEX file.";
    // Resized to 3 GiB without writing data, so the file holds only zero bytes and no HEX records.
    QTest::newRow("3 GB sparse file")
        << "sparse" << 0 << 4 << "Invalid binary image size, or load address.";
}

void TestUpdateFirmware::refusedImages()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    QFETCH(int, code);
    QFETCH(QString, text);

    // Generated rows get a fresh file and fixture rows a path under NUV_FIXTURES_DIR; the "cut"
    // and "sparse" rows replace this URL below.
    QUrl url = file.isEmpty()
                   ? hexFile(HexWriter::sampleImage(size))
                   : QUrl::fromLocalFile(QStringLiteral(NUV_FIXTURES_DIR "/hex/") + file);
    // These two files are built here rather than through hexFile, using the same counter so their
    // names cannot clash.
    if (file == QLatin1String("cut") || file == QLatin1String("sparse")) {
        QFile made(m_dir.filePath(QStringLiteral("image%1.hex").arg(++m_files)));
        QVERIFY(made.open(QIODevice::WriteOnly));
        if (file == QLatin1String("sparse")) {
            QVERIFY(made.resize(3LL * 1024 * 1024 * 1024));
        } else {
            const QByteArray text = HexWriter::toHex(HexWriter::sampleImage(size), Flash);
            // Drops everything from the last ':' on, which removes the final record, the
            // end-of-file record, and keeps every data record.
            made.write(text.left(text.lastIndexOf(':')));
        }
        made.close();
        url = QUrl::fromLocalFile(made.fileName());
    }
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // Each refusal returns its code with no progress dialog and no message box.
    QCOMPARE(fw.upgradeFirmware(url, m_device), code);
    QCOMPARE(UpdateFirmware::resultText(code), text);
    QVERIFY(dialogs.boxes.isEmpty());
    QVERIFY(dialogs.progress.isEmpty());
    qint64 received = -1;
    onChip([&](SimBootloader *b) { received = b->bytesReceived(); });
    // The chip received no bytes at all: the file is refused before anything is sent on the line.
    QCOMPARE(received, 0);
}

void TestUpdateFirmware::imagesOutsideTheFlash_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("why"); // empty: it fits

    // The text that every refused row includes, between the image's range and the offending line.
    const QString misfit =
        QStringLiteral("does not fit the flash (0x08000000 to 0x0801FFFF, 128 KiB)");
    // An empty reason marks a row that must pass checkFile.
    QTest::newRow("the whole flash") << Flash << 128 * 1024 << QString();
    // 0x1F000 + 4096 = 0x20000, so the last byte sits at 0x0801FFFF, the flash's last address.
    QTest::newRow("4 KiB ending on the flash's last byte") << Flash + 0x1F000 << 4096 << QString();
    // The reason names the first HEX line that leaves the flash and the range of that line's data.
    QTest::newRow("200 KiB into 128 KiB")
        << Flash << 200 * 1024
        << "an image of 204800 bytes at 0x08000000 to 0x08031FFF " + misfit +
               ": line 8196 puts data at 0x08020000 to 0x0802000F";
    QTest::newRow("64 KiB at 0x08100000")
        << 0x08100000u << 65536
        << "an image of 65536 bytes at 0x08100000 to 0x0810FFFF " + misfit +
               ": line 2 puts data at 0x08100000 to 0x0810000F";
    QTest::newRow("4 KiB at 0x20000000, in RAM")
        << 0x20000000u << 4096
        << "an image of 4096 bytes at 0x20000000 to 0x20000FFF " + misfit +
               ": line 2 puts data at 0x20000000 to 0x2000000F";
    QTest::newRow("64 KiB at 0x0") << 0x0u << 65536
                                   << "an image of 65536 bytes at 0x00000000 to 0x0000FFFF " +
                                          misfit + ": line 2 puts data at 0x00000000 to 0x0000000F";
    QTest::newRow("64 KiB at 0x00010000")
        << 0x10000u << 65536
        << "an image of 65536 bytes at 0x00010000 to 0x0001FFFF " + misfit +
               ": line 2 puts data at 0x00010000 to 0x0001000F";
    // Only the part of the offending line outside the flash is reported: its 16 bytes end at
    // 0x08020000, and only that byte lies past the end.
    QTest::newRow("one byte past the flash's end")
        << Flash + 0x1F001 << 4096
        << "an image of 4096 bytes at 0x0801F001 to 0x08020000 " + misfit +
               ": line 259 puts data at 0x08020000 to 0x08020000";
    // Likewise at the start: the first line begins at 0x07FFFFFF, and only that one byte lies
    // before the flash.
    QTest::newRow("one byte before the flash")
        << Flash - 1 << 4096
        << "an image of 4096 bytes at 0x07FFFFFF to 0x08000FFE " + misfit +
               ": line 2 puts data at 0x07FFFFFF to 0x07FFFFFF";
    // the last block goes out padded to whole words: the padding would land past the end
    QTest::newRow("last word padded past the flash's end")
        << Flash + 0x1F002 << 4094
        << "an image of 4094 bytes at 0x0801F002 to 0x0801FFFF " + misfit;
}

void TestUpdateFirmware::imagesOutsideTheFlash()
{
    QFETCH(quint32, address);
    QFETCH(int, size);
    QFETCH(QString, why);

    const QUrl url = hexFile(HexWriter::sampleImage(size, 8), address);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QString reason;
    // checkFile only reads the file and fills reason, without opening a port.
    const int checked = fw.checkFile(url, &reason);
    QCOMPARE(reason, why);
    if (why.isEmpty()) {
        QCOMPARE(checked, int(UpdateFirmware::Programmed));
        return;
    }
    QCOMPARE(checked, int(UpdateFirmware::InvalidImage));
    // refused before the port is opened: the unit never hears of it
    QCOMPARE(fw.upgradeFirmware(url, m_device), int(UpdateFirmware::InvalidImage));
    QVERIFY(fw.unitLeft() == UpdateFirmware::UnitLeft::Untouched);
    QVERIFY(dialogs.boxes.isEmpty() && dialogs.progress.isEmpty());
    qint64 received = -1;
    onChip([&](SimBootloader *b) { received = b->bytesReceived(); });
    QCOMPARE(received, 0);
}

void TestUpdateFirmware::writeBlocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("lengthBytes");

    // 300 = 256 + 44; 44 bytes are whole words, so the second length byte is 43 = 0x2b.
    QTest::newRow("300 bytes: 256 + 44") << 300 << QByteArray::fromHex("ff2b");
    QTest::newRow("512 bytes: full blocks and nothing more") << 512 << QByteArray::fromHex("ffff");
    // 13 bytes are padded to 16, so the single block sends 15 = 0x0f.
    QTest::newRow("13 bytes: padded to 16") << 13 << QByteArray::fromHex("0f");
}

void TestUpdateFirmware::writeBlocks()
{
    QFETCH(int, size);
    QFETCH(QByteArray, lengthBytes);

    const QByteArray image = HexWriter::sampleImage(size, 3);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // Drives the upgrade's stages one call at a time: load the image at Flash + 0x400, connect,
    // erase, program, verify, close. programSTMchip returns the number of image bytes programmed.
    fw.setImage(image, Flash + 0x400);
    fw.setPortName(m_device);
    QCOMPARE(fw.initiateBootloader(), int(UpdateFirmware::ReadyToErase));
    QVERIFY(fw.eraseSTMchip());
    QCOMPARE(fw.programSTMchip(), size);
    QVERIFY(fw.verifySTMchip());
    fw.closePort();

    QVector<Chip::WriteBlock> log;
    onChip([&](SimBootloader *b) { log = b->chip().writeLog(); });
    QByteArray sent;
    for (const Chip::WriteBlock &w : flashWrites(log))
        sent.append(char(w.lengthByte));
    QCOMPARE(sent.toHex(), lengthBytes.toHex());
    // Reads 4 bytes past the image's end; for 13 bytes these are 3 padding bytes and 1 untouched
    // byte, all 0xFF. For 300 and 512, no padding is needed and the bytes stay erased.
    const QByteArray written = flash(0x400 + size + 4).mid(0x400);
    QCOMPARE(written.left(size).toHex(), image.toHex());
    QCOMPARE(written.mid(size).count(char(0xFF)), 4);
}

void TestUpdateFirmware::optionBytesAnswerIsWhole()
{
    // byte by byte, an answer taken too early leaves its rest for the next one
    onChip([](SimBootloader *b) { b->setPaced(true); });
    // Read before connecting, so the expected answer comes from the chip's own option bytes.
    QByteArray options;
    onChip([&](SimBootloader *b) { options = b->chip().optionBytes(); });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    fw.setPortName(m_device);
    QCOMPARE(fw.initiateBootloader(), int(UpdateFirmware::ReadyToErase));
    // The connection's last response must be the acknowledge byte 0x79 followed by the first 16
    // option bytes, all of it and no more.
    QCOMPARE(fw.lastResponse().toHex(), (QByteArray(1, char(0x79)) + options.left(16)).toHex());
    // and the chip takes the next command as such
    QVERIFY(fw.eraseSTMchip());
    fw.closePort();
}

void TestUpdateFirmware::protectionAndRestarts_data()
{
    // writeProtection is set on the chip; restartNoise is a byte the chip sends on restart, -1 for
    // none; unprotects is the number of Write Unprotect commands expected.
    QTest::addColumn<quint32>("writeProtection");
    QTest::addColumn<int>("restartNoise");
    QTest::addColumn<bool>("swallowAfterRestart");
    QTest::addColumn<int>("unprotects");

    // A protected chip is unprotected once and restarts; the noise rows add a stray byte the
    // upgrade must skip before it synchronises again.
    QTest::newRow("write-protected chip") << 0x1u << -1 << false << 1;
    QTest::newRow("write-protected, the restart sends a stray acknowledge")
        << 0x3u << 0x79 << false << 1;
    QTest::newRow("write-protected, the restart sends a stray zero") << 0x1u << 0x00 << false << 1;
    // Unprotected, so no Write Unprotect is sent; the chip is restarted at setup so the first
    // synchronisation byte is lost.
    QTest::newRow("restart swallows the first synchronisation byte") << 0x0u << -1 << true << 0;
}

void TestUpdateFirmware::protectionAndRestarts()
{
    QFETCH(quint32, writeProtection);
    QFETCH(int, restartNoise);
    QFETCH(bool, swallowAfterRestart);
    QFETCH(int, unprotects);

    onChip([&](SimBootloader *b) {
        b->chip().setWriteProtection(writeProtection);
        // The noise byte and the 5000 are handed to the chip as they stand.
        b->chip().setRestartNoise(restartNoise, 5000);
        b->chip().setRestartSwallowsByte(swallowAfterRestart);
        if (swallowAfterRestart)
            b->restartChip();
    });
    const QByteArray image = HexWriter::sampleImage(4096, 5);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QCOMPARE(fw.upgradeFirmware(hexFile(image), m_device), int(UpdateFirmware::Programmed));
    QVERIFY(dialogs.boxes.isEmpty());
    QVERIFY(flash(image.size()) == image);
    int count = -1;
    quint32 protection = 1;
    onChip([&](SimBootloader *b) {
        count = b->chip().countOf(CmdWriteUnprotect);
        protection = b->chip().writeProtection();
    });
    // The unprotect count must match the row, and protection must be gone by the end in every row.
    QCOMPARE(count, unprotects);
    QCOMPARE(protection, 0u);
}

void TestUpdateFirmware::readProtectedChip()
{
    // The old firmware is there to show that the chip clears its flash when read protection is
    // removed.
    const QByteArray old = HexWriter::sampleImage(8192, 11);
    onChip([&](SimBootloader *b) {
        b->chip().setFlash(Flash, old);
        b->chip().setReadProtected(true);
    });
    const QUrl url = hexFile(HexWriter::sampleImage(6000, 12));
    {
        ScriptedDialogs dialogs;
        UpdateFirmware fw;
        // Read protection makes the first attempt end with EraseFailed and a single warning asking
        // for a power cycle, before any progress dialog.
        QCOMPARE(fw.upgradeFirmware(url, m_device), int(UpdateFirmware::EraseFailed));
        QCOMPARE(dialogs.boxes.size(), 1);
        const ScriptedDialogs::Box &box = dialogs.boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Flash-protect disabled"));
        QCOMPARE(box.text, QStringLiteral("Flash protection has been disabled.    "));
        QCOMPARE(
            box.informativeText,
            QStringLiteral("Cycle unit's power, and press the Upgrade-Firmware button again."));
        QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(dialogs.progress.isEmpty());
    }
    bool halted = false;
    bool protectedNow = true;
    onChip([&](SimBootloader *b) {
        halted = b->chip().state() == Chip::State::Halted;
        protectedNow = b->chip().isReadProtected();
    });
    // The chip must be halted, with protection gone and the old 8192 bytes all 0xFF.
    QVERIFY(halted);
    QVERIFY(!protectedNow);
    QCOMPARE(flash(old.size()).count(char(0xFF)), old.size()); // the chip erased itself

    // Only after a power cycle does the same file program as usual.
    onChip([](SimBootloader *b) { b->powerCycle(); });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QCOMPARE(fw.upgradeFirmware(url, m_device), int(UpdateFirmware::Programmed));
    QVERIFY(dialogs.boxes.isEmpty());
    QVERIFY(flash(6000) == HexWriter::sampleImage(6000, 12));
}

void TestUpdateFirmware::writeFailures_data()
{
    QTest::addColumn<int>("size");
    // lostAck is the 1-based block whose acknowledge is lost, 0 for none; faultyCell is an address
    // that will not keep its value, 0 for none.
    QTest::addColumn<int>("lostAck");
    QTest::addColumn<quint32>("faultyCell");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QList<int>>("lastProgressValues");

    const QStringList programmed = QStringList() << EraseLabel << ProgramLabel;
    // Block 3 unanswered: two blocks of 256 were written, so programming stops at 512 and no
    // verify dialog opens.
    QTest::newRow("block 3 not acknowledged")
        << 4096 << 3 << 0u << programmed << (QList<int>() << 128 << 512);
    // 16 blocks of 256 bytes; 4001 bytes end in a block of 161, written padded to 164
    QTest::newRow("last block not acknowledged")
        << 4096 << 16 << 0u << programmed << (QList<int>() << 128 << 3840);
    QTest::newRow("padded last block not acknowledged")
        << 4001 << 16 << 0u << programmed << (QList<int>() << 128 << 3840);
    // a cell that does not keep its value, at the edges and inside the third
    // 256-byte block: verification stops after the two good blocks
    const QStringList verified = QStringList() << EraseLabel << ProgramLabel << VerifyLabel;
    // Programming completes at 4096; the cell at 0x200 is in the third block, so verification
    // reports 512 for the two good ones.
    QTest::newRow("bad cell, first byte of a block")
        << 4096 << 0 << Flash + 0x200 << verified << (QList<int>() << 128 << 4096 << 512);
    QTest::newRow("bad cell, middle of a block")
        << 4096 << 0 << Flash + 0x285 << verified << (QList<int>() << 128 << 4096 << 512);
    QTest::newRow("bad cell, last byte of a block")
        << 4096 << 0 << Flash + 0x2FF << verified << (QList<int>() << 128 << 4096 << 512);
    // in the last block, whole or padded: all blocks before it verified
    QTest::newRow("bad cell, first byte of the last block")
        << 4096 << 0 << Flash + 0xF00 << verified << (QList<int>() << 128 << 4096 << 3840);
    QTest::newRow("bad cell, last byte of the image")
        << 4096 << 0 << Flash + 0xFFF << verified << (QList<int>() << 128 << 4096 << 3840);
    // The padded image programs to 4001, and verifying stops at 3840, before the 16th block.
    QTest::newRow("bad cell, first byte of a padded last block")
        << 4001 << 0 << Flash + 0xF00 << verified << (QList<int>() << 128 << 4001 << 3840);
    // 0xFA0 is 4000, the image's last byte; the padding follows it.
    QTest::newRow("bad cell, last image byte before the padding")
        << 4001 << 0 << Flash + 0xFA0 << verified << (QList<int>() << 128 << 4001 << 3840);
}

void TestUpdateFirmware::writeFailures()
{
    QFETCH(int, size);
    QFETCH(int, lostAck);
    QFETCH(quint32, faultyCell);
    QFETCH(QStringList, progress);
    QFETCH(QList<int>, lastProgressValues);

    onChip([&](SimBootloader *b) {
        b->chip().setLostWriteAck(lostAck);
        b->chip().setFaultyCell(faultyCell);
    });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    const int code = fw.upgradeFirmware(hexFile(HexWriter::sampleImage(size, 2)), m_device);
    // Both a lost acknowledge and a bad cell end with VerifyFailed and the box text Failed!.
    QCOMPARE(code, int(UpdateFirmware::VerifyFailed));
    QCOMPARE(UpdateFirmware::resultText(code),
             QStringLiteral("Target device flash verification failed."));
    QCOMPARE(UpdateFirmware::resultBoxText(code).trimmed(), QStringLiteral("Failed!"));
    QCOMPARE(labels(dialogs), progress);
    for (int i = 0; i < progress.size(); ++i)
        QCOMPARE(dialogs.progress.at(i).values.value(dialogs.progress.at(i).values.size() - 1),
                 lastProgressValues.at(i));
    // a half-written image is not started: the unit stays in its bootloader
    int goCount = -1;
    onChip([&](SimBootloader *b) { goCount = b->chip().countOf(CmdGo); });
    QCOMPARE(goCount, 0);
}

void TestUpdateFirmware::failedUpgradeIsNeverStarted_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("left"); // UpdateFirmware::UnitLeft

    const int inBootloader = int(UpdateFirmware::UnitLeft::InBootloader);
    // Each row's fault fails the upgrade at a different stage: erase or write/verify. The codes
    // are 16 and 32, the values that readProtectedChip and writeFailures reach as EraseFailed and
    // VerifyFailed.
    QTest::newRow("a page that no longer erases") << "bad page" << 16 << inBootloader;
    QTest::newRow("a write not acknowledged") << "lost ack" << 32 << inBootloader;
    QTest::newRow("a cell that does not keep its value") << "bad cell" << 32 << inBootloader;
    // Removing read protection wipes the chip, and the unit needs a power cycle, hence
    // AfterPowerCycle.
    QTest::newRow("read protection removed")
        << "read-protected" << 16 << int(UpdateFirmware::UnitLeft::AfterPowerCycle);
}

void TestUpdateFirmware::failedUpgradeIsNeverStarted()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(int, left);

    onChip([&](SimBootloader *b) {
        // Page 3 refuses to erase, block 4 loses its acknowledge, or the cell at Flash + 0x123
        // does not keep its value; any other fault string sets read protection.
        if (fault == QLatin1String("bad page"))
            b->chip().setBadPage(3);
        else if (fault == QLatin1String("lost ack"))
            b->chip().setLostWriteAck(4);
        else if (fault == QLatin1String("bad cell"))
            b->chip().setFaultyCell(Flash + 0x123);
        else
            b->chip().setReadProtected(true);
    });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QCOMPARE(fw.upgradeFirmware(hexFile(HexWriter::sampleImage(4096, 9)), m_device), code);
    QCOMPARE(int(fw.unitLeft()), left);
    // All these faults occur after the bootloader answered, unlike the silent-line cases.
    QVERIFY(fw.bootloaderAnswered());
    // neither the flag word cleared nor Go: the firmware is not started
    int goes = -1;
    QVector<Chip::WriteBlock> writes;
    onChip([&](SimBootloader *b) {
        goes = b->chip().countOf(CmdGo);
        writes = b->chip().writeLog();
    });
    QCOMPARE(goes, 0);
    // Writes to the flag word are allowed, as long as none writes four zero bytes.
    for (const Chip::WriteBlock &w : writes)
        QVERIFY(w.address != Chip::FlagWordAddress || w.data != QByteArray(4, char(0)));
}

void TestUpdateFirmware::synchronisedBootloaderGoesOn_data()
{
    // before is fed after a synchronisation byte, leaving the chip partway through a bootloader
    // session.
    QTest::addColumn<QByteArray>("before"); // what the chip had before, after its sync
    QTest::addColumn<bool>("paced");

    // an upgrade cut short leaves the chip waiting for a command: the first 0x7F
    // goes as one, the next is refused
    QTest::newRow("waiting for a command") << QByteArray() << false;
    QTest::newRow("waiting for a command, at the line's pace") << QByteArray() << true;
    // a command byte came, its complement did not: the first 0x7F is refused
    QTest::newRow("waiting for a complement") << QByteArray::fromHex("44") << false;
    // an erase refused (a page that does not erase) as in a failed upgrade
    QTest::newRow("after a refused erase") << QByteArray::fromHex("44bb0000007f7f") << false;
}

void TestUpdateFirmware::synchronisedBootloaderGoesOn()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, paced);

    // The bad page is in place only while the bytes are fed, so a fed erase can be refused; it is
    // cleared again before the upgrade's own erase.
    onChip([&](SimBootloader *b) {
        b->setPaced(paced);
        b->chip().setBadPage(0x7f);
        b->chip().feed(QByteArray(1, char(Chip::Sync)) + before);
        b->chip().setBadPage(-1);
        // Clearing the logs here means the checks below see the upgrade's activity, not the
        // setup's.
        b->chip().clearLogs();
    });
    const QByteArray image = HexWriter::sampleImage(4096, 13);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    QCOMPARE(fw.upgradeFirmware(hexFile(image), m_device), int(UpdateFirmware::Programmed));
    // The upgrade must pick up the chip mid-session and still finish with the firmware started.
    QVERIFY(fw.unitLeft() == UpdateFirmware::UnitLeft::Started);
    QVERIFY(flash(image.size()) == image);
    int restarts = -1;
    onChip([&](SimBootloader *b) { restarts = b->chip().restarts(); });
    QCOMPARE(restarts, 0); // no power cycle, no reset: taken as it was
}

void TestUpdateFirmware::silentLineEndsAtTheSyncLimit()
{
    // a unit running its firmware ignores the synchronisation byte
    onChip([](SimBootloader *b) { b->chip().setSyncIgnored(true); });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // A 1.5 s limit on synchronising, so the silent unit is given up on quickly.
    fw.setSyncLimitMs(1500);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(fw.upgradeFirmware(hexFile(HexWriter::sampleImage(4096, 14)), m_device),
             int(UpdateFirmware::NoBootloader));
    // the limit, not the budget of some 30 s, ended it
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!fw.bootloaderAnswered());
    // A unit that never answers is NoBootloader, with no port error, and the unit is left
    // untouched.
    QVERIFY(fw.portError().isEmpty());
    QVERIFY(fw.unitLeft() == UpdateFirmware::UnitLeft::Untouched);
}

void TestUpdateFirmware::unansweredConnectionEndsUpgrade_data()
{
    QTest::addColumn<int>("silentCommand");
    QTest::addColumn<QString>("step");

    // The named step is the command that gets no answer, and the text the debug log must then
    // report.
    QTest::newRow("Get Version never answers") << 0x01 << "Get Version";
    QTest::newRow("Get ID never answers") << 0x02 << "Get ID";
    QTest::newRow("Get never answers") << 0x00 << "Get";
}

void TestUpdateFirmware::unansweredConnectionEndsUpgrade()
{
    QFETCH(int, silentCommand);
    QFETCH(QString, step);

    const QByteArray old = HexWriter::sampleImage(4096, 21);
    onChip([&](SimBootloader *b) {
        b->chip().setFlash(Flash, old);
        b->chip().setSilentCommand(silentCommand);
    });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // Constructed after the upgrader and so destroyed before it, so the handler is removed before
    // the upgrader goes away.
    DebugLog log;
    QCOMPARE(fw.upgradeFirmware(hexFile(HexWriter::sampleImage(4096, 22)), m_device),
             int(UpdateFirmware::NoBootloader));
    // the log says where the connection gave up
    QVERIFY2(log.contains(QStringLiteral("initiateBootloader() failed at %1 outcome").arg(step)),
             qPrintable(log.lines.join('\n')));
    QVERIFY(!fw.isPortOpen());
    QVERIFY(dialogs.progress.isEmpty());
    QVector<int> counts;
    onChip([&](SimBootloader *b) {
        for (quint8 c : {CmdExtendedErase, CmdWriteMemory, CmdGo})
            counts << b->chip().countOf(c);
    });
    // No erase, write or Go reached the chip, and the old firmware below is unchanged.
    QCOMPARE(counts, QVector<int>({0, 0, 0}));
    QVERIFY(flash(old.size()) == old);
}

void TestUpdateFirmware::emptyPortNameUsesCom7()
{
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // An empty port name falls back to COM7; no bootloader answers there, so the result is
    // NoBootloader.
    QCOMPARE(fw.upgradeFirmware(hexFile(HexWriter::sampleImage(4096)), QString()),
             int(UpdateFirmware::NoBootloader));
    QCOMPARE(fw.portName(), QStringLiteral("COM7"));
}

void TestUpdateFirmware::resultBoxTexts()
{
    // Box texts are padded with 29 spaces; 0 reads Passed!, 16 Failed!.
    QCOMPARE(UpdateFirmware::resultBoxText(0), QStringLiteral("Passed!") + QString(29, ' '));
    QCOMPARE(UpdateFirmware::resultBoxText(16), QStringLiteral("Failed!") + QString(29, ' '));
    QCOMPARE(UpdateFirmware::resultText(3),
             QStringLiteral("Unknown error occurred in programming."));
}

void TestUpdateFirmware::lineTakenOverAndHandedBack()
{
    // as on the driver's jump request: the bootloader serves a line that
    // another simulator owns, until Go starts the firmware
    PseudoTerminal line;
    // A pseudo-terminal pair stands in for a line that the driver owns.
    QVERIFY(line.open());
    SimBootloaderHost host;
    // A second host, separate from m_host, so that taking its bootloader off its own line does not
    // disturb the other tests.
    QVERIFY(host.start());
    bool attached = false;
    // The bootloader leaves its own device, serves the master side of the pseudo-terminal, and
    // restarts its chip there to answer the upgrade.
    host.run([&](SimBootloader *b) {
        b->stop();
        attached = b->attach(line.masterFd());
        b->restartChip();
    });
    QVERIFY(attached);
    // Spies on the bootloader's signal that the firmware was started, with its start address as
    // argument.
    QSignalSpy started(host.bootloader(), &SimBootloader::applicationStarted);

    const QByteArray image = HexWriter::sampleImage(4096, 31);
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // 0 is the code that resultBoxText shows as Passed!.
    QCOMPARE(fw.upgradeFirmware(hexFile(image), line.devicePath()), 0);
    // Waits until the signal arrives instead of checking once, since the start is reported after
    // the upgrade returns.
    QTRY_COMPARE(started.size(), 1);
    QCOMPARE(started.first().first().value<quint32>(), Flash);

    QByteArray written;
    host.run([&](SimBootloader *b) {
        // Detaching inside the callback releases the master side before the line is tested below.
        b->detach();
        written = b->chip().flash(Flash, image.size());
    });
    QVERIFY(written == image);
    // the line is the owner's again
    QSerialPort port;
    port.setPortName(line.devicePath());
    QVERIFY(port.open(QIODevice::ReadWrite));
    // Bytes written on the device side must reach the master unchanged, which shows the bootloader
    // no longer reads the line.
    QCOMPARE(port.write("\x7b\xd8", 2), qint64(2));
    QVERIFY(port.waitForBytesWritten(100));
    QByteArray back;
    (void)QTest::qWaitFor(
        [&] {
            back += line.readAvailable();
            return back.size() >= 2;
        },
        500);
    QCOMPARE(back, QByteArray("\x7b\xd8"));
    // Stops the second host, so its bootloader does not outlive the test.
    host.stop();
}

void TestUpdateFirmware::lineLostMidUpgrade_data()
{
    // The line drops once the chip has received count of this command.
    QTest::addColumn<int>("command"); // the line goes once the chip has had this
    QTest::addColumn<int>("count");   // many of it
    QTest::addColumn<QString>("phase");
    // The 10th Write Memory falls inside programming an 8192-byte image of 32 blocks.
    QTest::newRow("while writing") << int(CmdWriteMemory) << 10 << ProgramLabel;
    // the first read is the option bytes' at the connection
    QTest::newRow("while verifying") << int(CmdReadMemory) << 11 << VerifyLabel;
}

void TestUpdateFirmware::lineLostMidUpgrade()
{
    QFETCH(int, command);
    QFETCH(int, count);
    QFETCH(QString, phase);
    // the adapter pulled out: the line hangs up under the upgrade
    SimBootloaderHost host;
    QVERIFY(host.start());
    // A 2 ms timer owned by the bootloader polls the command count, stops itself once the count is
    // reached and stops the bootloader, which hangs up the line mid-transfer.
    host.run([command, count](SimBootloader *b) {
        b->setPaced(true);
        auto *watch = new QTimer(b);
        QObject::connect(watch, &QTimer::timeout, b, [b, watch, command, count] {
            if (b->chip().countOf(quint8(command)) < count)
                return;
            watch->stop();
            b->stop();
        });
        watch->start(2);
    });
    ScriptedDialogs dialogs;
    UpdateFirmware fw;
    // Either loss ends with VerifyFailed and the port closed.
    QCOMPARE(fw.upgradeFirmware(hexFile(HexWriter::sampleImage(8192, 41)), host.devicePath()),
             int(UpdateFirmware::VerifyFailed));
    QVERIFY(!fw.isPortOpen());
    QVERIFY(!dialogs.progress.isEmpty());
    // The last dialog opened must be the stage that was running when the line dropped.
    QCOMPARE(dialogs.progress.last().label, phase);
    int goes = -1;
    host.run([&](SimBootloader *b) { goes = b->chip().countOf(CmdGo); });
    // No Go was sent, so the half-written firmware is not started.
    QCOMPARE(goes, 0);
    host.stop();
}

NUV_TEST_MAIN(TestUpdateFirmware)
#include "tst_updatefirmware.moc"
