/*
 * Checks that Intel HEX text becomes one contiguous image with a load address and a size, or a
 * result of 0 with an error text. Input comes from fixture files read through UpdateFirmware or
 * HexReader::readFile, and from QBuffer text read through HexReader::read, built by HexWriter or
 * by hand. The tests expect a nonzero result to equal the image size, a load address set before
 * reading to survive the read, and an allowed range to report only the first record outside it
 * without failing the read. Files too large or not regular are refused before any parsing.
 */
#include "hexreader.h"
#include "hexwriter.h"
#include "testenvironment.h"
#include "updatefirmware.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// NUV_FIXTURES_DIR is a string literal macro, so the hex folder path is joined at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(NUV_FIXTURES_DIR "/hex/") + name;
}

// Blocks the images are compared against: two of 16 bytes and one of 4 bytes.
const QByteArray First = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f");
const QByteArray Second = QByteArray::fromHex("202122232425262728292a2b2c2d2e2f");
const QByteArray Word = QByteArray::fromHex("a55a791f");
} // namespace

class TestHexReader : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void loadAddressIsOnlySetWhileUnset();
    void imageAcross64KiB();
    void badInput_data();
    void badInput();
    void unfitImages_data();
    void unfitImages();
    void recordsOutsideTheRange_data();
    void recordsOutsideTheRange();
    void fileBeyondTheSizeBoundIsNotRead();
};

void TestHexReader::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("loadAddress");
    QTest::addColumn<QByteArray>("image");

    // Columns: the fixture, the size the read returns, the load address and the image; a size of 0
    // means unusable even when image bytes were kept.
    QTest::newRow("extended linear 0x0800")
        << "extended_linear.hex" << 32 << 0x08000100u << First + Second;
    // An extended segment base of 0x1000 counts 16 times over, 0x10000, so a first record at
    // offset 0x40 loads at 0x10040.
    QTest::newRow("extended segment 0x1000") << "extended_segment.hex" << 16 << 0x10040u << First;
    QTest::newRow("blank and comment lines, lower case")
        << "blank_comment_lower.hex" << 32 << 0x08000100u << First + Second;
    QTest::newRow("CR LF line ends") << "crlf.hex" << 32 << 0x08000100u << First + Second;
    // 16 + 4 + 16 = 36 bytes: the gap adds nothing to the image, the blocks are joined, and the
    // load address stays that of the first base although a later base record appears.
    QTest::newRow("gap between records, later base ignored")
        << "gap.hex" << 36 << 0x08000000u << First + Word + Second;
    // what came before the bad line stays, but the result says unusable
    QTest::newRow("one wrong checksum") << "bad_checksum.hex" << 0 << 0x08000000u << First;
    QTest::newRow("only an end-of-file record") << "eof_only.hex" << 0 << 0u << QByteArray();
    QTest::newRow("base records of wrong length, start and unknown records")
        << "ignored_records.hex" << 4 << 0x0200u << Word;
    // A file that cannot be opened leaves the load address at HexReader::LoadAddressNotSet, while
    // an end-of-file record alone sets it to 0.
    QTest::newRow("missing file") << "no_such_file.hex" << 0 << HexReader::LoadAddressNotSet
                                  << QByteArray();
}

void TestHexReader::files()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    QFETCH(quint32, loadAddress);
    QFETCH(QByteArray, image);

    UpdateFirmware fw;
    // The image and load address are compared as hex text so a failure prints readable values.
    QCOMPARE(fw.readHexFile(fixture(file)), size);
    QCOMPARE(fw.image().toHex(), image.toHex());
    QCOMPARE(QString::number(fw.loadAddress(), 16), QString::number(loadAddress, 16));
}

void TestHexReader::loadAddressIsOnlySetWhileUnset()
{
    HexReader reader;
    // The preset 0x08004000 is kept although extended_linear.hex alone gives 0x08000100.
    reader.setLoadAddress(0x08004000);
    QCOMPARE(reader.readFile(fixture(QStringLiteral("extended_linear.hex"))), 32);
    QCOMPARE(reader.loadAddress(), 0x08004000u);
}

void TestHexReader::imageAcross64KiB()
{
    // records on both sides of a 64 KiB boundary, a base record between them
    const QByteArray image = HexWriter::sampleImage(70000, 7);
    // 70000 bytes from 0x0800F000 end at 0x08020170, so the records pass 0x08010000 after 4096
    // bytes and 0x08020000 further on.
    QByteArray text = HexWriter::toHex(image, 0x0800F000, 32);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    HexReader reader;
    QCOMPARE(reader.read(&buffer), image.size());
    QVERIFY(reader.image() == image);
    QCOMPARE(reader.loadAddress(), 0x0800F000u);
}

void TestHexReader::badInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("size"); // -1: any, as long as nothing breaks

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("colon alone") << QByteArray(":\n") << 0;
    // 0x04 + 0x01 + 0x02 + 0x03 + 0x04 = 0x0E needs checksum 0xF2, not 0xF1, and 0x01 + 0xFE
    // leaves 0xFF, so neither record counts.
    QTest::newRow("bad checksums") << QByteArray(":0400000001020304F1\n:00000001FE\n") << 0;
    QTest::newRow("length beyond the line") << QByteArray(":FF00000001\n") << 0;
    QTest::newRow("length beyond the line, last line unended")
        << QByteArray(":0200000004FA\n:FF00100003EE") << 2;
    QTest::newRow("odd digit count") << QByteArray(":0300000001020\n:04000000ABC\n") << -1;
    QTest::newRow("no data records")
        << QByteArray(":020000040800F2\n:0400000508000101ED\n:00000001FF\n") << 0;
    QTest::newRow("nul bytes and stray colons")
        << QByteArray(":00\0\0:00::\n\0\0\0:\n:\0", 18) << 0;
    // 256 KiB of bytes from HexWriter::sampleImage stand for arbitrary binary input; the second
    // row turns each newline into a colon so everything lands on one line.
    QByteArray garbage = HexWriter::sampleImage(256 * 1024, 99);
    QTest::newRow("binary garbage") << garbage << -1;
    garbage.replace('\n', ':');
    QTest::newRow("binary garbage, one line") << garbage << -1;
    // 0xAA in every byte sums to 0 over 4 Mi bytes: a record of type 0xAA
    QTest::newRow("gigantic line") << ':' + QByteArray(8 * 1024 * 1024, 'A') + '\n' << 0;
    QTest::newRow("gigantic line of blanks in a record")
        << ":04000000" + QByteArray(4 * 1024 * 1024, ' ') + "01020304F2\n"
        << 4;
}

void TestHexReader::badInput()
{
    QFETCH(QByteArray, input);
    QFETCH(int, size);

    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    HexReader reader;
    const int result = reader.read(&buffer);
    // Whatever the input, a nonzero result must equal the image size, and the image can never
    // exceed half the input length, as each byte takes two hex digits.
    QVERIFY(result == 0 || result == reader.image().size());
    QVERIFY(reader.image().size() <= input.size() / 2);
    if (size >= 0)
        QCOMPARE(result, size);
}

namespace
{
// A record line from its bytes (length, address, type, data), checksum added.
QByteArray rawRecord(const QByteArray &bytes)
{
    // The checksum is the two's complement of the byte sum, so the record sums to 0 modulo 256:
    // for 01 00 00 07 00 the sum 0x08 gives 0xF8.
    quint8 sum = 0;
    for (const char c : bytes)
        sum += quint8(c);
    return ':' + (bytes + char(quint8(-sum))).toHex().toUpper() + '\n';
}
} // namespace

void TestHexReader::unfitImages_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("fault"); // empty: fit to program

    const QByteArray good = HexWriter::toHex(HexWriter::sampleImage(4096, 3), 0x08000000);
    QList<QByteArray> lines = good.split('\n');
    lines.removeLast(); // the empty piece after the last line end
    // lines now ends with the last data record; eof holds the end-of-file record so each row can
    // place it or leave it out.
    const QByteArray eof = lines.takeLast() + '\n';
    auto join = [](const QList<QByteArray> &l) { return l.join('\n') + '\n'; };

    QTest::newRow("as a linker writes it") << good << QString();
    QTest::newRow("blank and comment lines, start address")
        << "; v2.1\n\n" + join(lines) + ":0400000508000101ED\r\n" + eof << QString();
    QTest::newRow("cut short before the end-of-file record")
        << join(lines) << "no end-of-file record: the file is cut short";
    QTest::newRow("cut short in a record")
        << join(lines.mid(0, 100)) + lines.at(100).left(21) << "line 101: ";
    QList<QByteArray> gap = lines;
    gap.removeAt(50);
    // Without index 50, the 51st text line holds data record 50 at 50 × 16 = 0x320 past the base,
    // where 0x310 was expected next.
    QTest::newRow("a record left out")
        << join(gap) + eof << "line 51: data at 0x08000320, not right after";
    QList<QByteArray> swapped = lines;
    swapped.swapItemsAt(10, 11);
    // After the swap the 11th text line holds data record 10 at 10 × 16 = 0xA0, behind the record
    // now placed before it.
    QTest::newRow("records out of order") << join(swapped) + eof << "line 11: data at 0x080000a0";
    // The length byte says 02 while three data bytes follow; appended after 257 text lines it is
    // the 258th.
    QTest::newRow("length byte too small")
        << join(lines) + rawRecord(QByteArray::fromHex("02100000aabbcc")) + eof
        << "line 258: the record's length does not match its data";
    QTest::newRow("unknown record type")
        << join(lines) + rawRecord(QByteArray::fromHex("0100000700")) + eof
        << "line 258: unknown record type 7";
    // good already ends with its end-of-file record, so the appended record is the 259th text
    // line.
    QTest::newRow("data after the end-of-file record")
        << good + HexWriter::record(0, 0x1000, "abcd")
        << "line 259: a record after the end-of-file";
    // The 'g' goes in at character 12 of the sixth text line, among the record's hex digits.
    QTest::newRow("a stray character in a record")
        << join(lines.mid(0, 5)) + lines.at(5).left(12) + 'g' + lines.at(5).mid(12) + '\n' +
               join(lines.mid(6)) + eof
        << "line 6: characters that are not hexadecimal digits";
    QTest::newRow("one wrong checksum")
        << join(lines.mid(0, 3)) + ":0100000000FE\n" + eof << "line 4: checksum error";
    QTest::newRow("text") << QByteArray("Dear customer,\nplease find the firmware attached.\n")
                          << "no Intel HEX record in it";
    QTest::newRow("empty") << QByteArray() << "no Intel HEX record in it";
    QTest::newRow("only an end-of-file record") << eof << "no data records";
}

void TestHexReader::unfitImages()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, fault);

    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    HexReader reader;
    const int size = reader.read(&buffer);
    // The error must start with the expected text, so rows can give just a prefix, and must be
    // empty exactly when no fault is expected; the error text is printed if the check fails.
    QVERIFY2(reader.error().startsWith(fault) && fault.isEmpty() == reader.error().isEmpty(),
             qPrintable(reader.error()));
    if (fault.isEmpty())
        QCOMPARE(size, 4096);
}

void TestHexReader::recordsOutsideTheRange_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("rangeSet");
    QTest::addColumn<qint64>("line"); // of the first record outside; 0: none
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");

    // the range: 4 KiB at 0x08000000; line 1 is the extended linear address record
    QTest::newRow("fills the range to its last byte")
        << HexWriter::toHex(HexWriter::sampleImage(4096, 1), 0x08000000) << true << qint64(0)
        << quint64(0) << quint64(0);
    // 4097 bytes put one byte in a 258th-line record at 0x08001000; the reported end is exclusive,
    // so the range is 0x08001000 to 0x08001001.
    QTest::newRow("one byte past its end")
        << HexWriter::toHex(HexWriter::sampleImage(4097, 1), 0x08000000) << true << qint64(258)
        << quint64(0x08001000) << quint64(0x08001001);
    QTest::newRow("a record across its end")
        << HexWriter::toHex(HexWriter::sampleImage(4096, 1), 0x08000008) << true << qint64(257)
        << quint64(0x08000FF8) << quint64(0x08001008);
    // From 0x07FFFFFF the first data record holds only the byte before 0x08000000, so its end is
    // reported as 0x08000000.
    QTest::newRow("one byte before its start")
        << HexWriter::toHex(HexWriter::sampleImage(64, 1), 0x07FFFFFF) << true << qint64(2)
        << quint64(0x07FFFFFF) << quint64(0x08000000);
    // out of order too (another fault), but still noted as outside
    QTest::newRow("a record in RAM after good data")
        << HexWriter::toHex(HexWriter::sampleImage(64, 1), 0x08000000)
                   .replace(":00000001FF\n", "") +
               HexWriter::record(4, 0, QByteArray::fromHex("2000")) +
               HexWriter::record(0, 0x10, QByteArray(4, 'x')) + HexWriter::record(1, 0, {})
        << true << qint64(7) << quint64(0x20000010) << quint64(0x20000014);
    QTest::newRow("no range set") << HexWriter::toHex(HexWriter::sampleImage(64, 1), 0x20000000)
                                  << false << qint64(0) << quint64(0) << quint64(0);
}

void TestHexReader::recordsOutsideTheRange()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, rangeSet);
    QFETCH(qint64, line);
    QFETCH(quint64, start);
    QFETCH(quint64, end);

    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    HexReader reader;
    // The allowed range is 0x08000000 up to 0x08001000, 4 KiB; records outside it are noted while
    // the read still succeeds.
    if (rangeSet)
        reader.setAllowedRange(0x08000000, 0x08001000);
    QVERIFY(reader.read(&buffer) > 0);
    const HexReader::Outside outside = reader.firstOutside();
    QCOMPARE(outside.line, line);
    QCOMPARE(QString::number(outside.start, 16), QString::number(start, 16));
    QCOMPARE(QString::number(outside.end, 16), QString::number(end, 16));
}

void TestHexReader::fileBeyondTheSizeBoundIsNotRead()
{
    // a sparse file of gigabytes costs no read at all
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("huge.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize sets a size of 3 GiB, 3221225472 bytes, without writing any content.
    QVERIFY(file.resize(3LL * 1024 * 1024 * 1024));
    file.close();
    HexReader reader;
    QCOMPARE(reader.readFile(file.fileName()), 0);
    QVERIFY2(reader.error().startsWith(QStringLiteral("3221225472 bytes, more than")),
             qPrintable(reader.error()));
    QVERIFY(reader.image().isEmpty());

    // A directory path is refused too, with its own error text.
    QCOMPARE(reader.readFile(dir.path()), 0);
    QCOMPARE(reader.error(), QStringLiteral("not a regular file"));
}

NUV_TEST_MAIN(TestHexReader)
#include "tst_hexreader.moc"
