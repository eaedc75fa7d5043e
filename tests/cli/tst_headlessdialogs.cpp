/*
 * Tests HeadlessDialogs, which answers the program's message boxes, file dialogs and progress
 * calls without an operator. It writes through NuvctlOutput to two stdio streams, one for results
 * and one for progress. A box's answer depends on its buttons and on the --yes flag, and each
 * refusal is kept in declined(). Progress is reduced to a label line and one line per tenth. Each
 * test hands std::tmpfile streams to NuvctlOutput and reads them back afterwards with contents().
 */
#include "headlessdialogs.h"
#include "nuvctloutput.h"
#include "testenvironment.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>

namespace
{
// Flushes first so that anything still in the stdio buffer reaches the file, then rewinds and
// reads to the end. The stream is left at its end, so a later call rereads from the start.
QByteArray contents(FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, int(n));
    return out;
}
} // namespace

// The station's boxes without an operator: what goes on, what stops the run.
class TestHeadlessDialogs : public QObject
{
    Q_OBJECT

private slots:
    void boxes_data();
    void boxes();
    void fileDialogsAreCancelled();
    void progressByTenths();
};

void TestHeadlessDialogs::boxes_data()
{
    // buttons holds a QMessageBox::StandardButtons value as an int so that it fits a test column;
    // boxes() turns it back into flags.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("declined");
    // Two buttons make the box a question; a lone Ok is a plain message, answered Ok and never
    // counted as declined.
    const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    QTest::newRow("a message") << int(QMessageBox::Ok) << false << int(QMessageBox::Ok) << false;
    // Without --yes, a question gets its refusing button (Cancel, No or Abort) and goes into
    // declined().
    QTest::newRow("a question, no --yes") << okCancel << false << int(QMessageBox::Cancel) << true;
    // With --yes, the accepting button of the pair is returned instead, and nothing is declined.
    QTest::newRow("a question, --yes") << okCancel << true << int(QMessageBox::Ok) << false;
    QTest::newRow("yes or no, no --yes")
        << int(QMessageBox::Yes | QMessageBox::No) << false << int(QMessageBox::No) << true;
    QTest::newRow("yes or no, --yes")
        << int(QMessageBox::Yes | QMessageBox::No) << true << int(QMessageBox::Yes) << false;
    QTest::newRow("apply or abort, no --yes")
        << int(QMessageBox::Apply | QMessageBox::Abort) << false << int(QMessageBox::Abort) << true;
}

void TestHeadlessDialogs::boxes()
{
    QFETCH(int, buttons);
    QFETCH(bool, yes);
    QFETCH(int, answer);
    QFETCH(bool, declined);
    // Separate temporary files for results and progress, so the test can show which stream a text
    // went to.
    FILE *results = std::tmpfile();
    FILE *progress = std::tmpfile();
    QVERIFY(results && progress);
    NuvctlOutput out(false, results, progress);
    HeadlessDialogs dialogs(&out, yes);
    const auto got =
        dialogs.messageBox(QMessageBox::Warning, "Ready to Program", "Do not power down  ",
                           "Note: plug in now.", QMessageBox::StandardButtons(buttons));
    // The answer is compared as an int against the row's expected StandardButton.
    QCOMPARE(int(got), answer);
    QCOMPARE(dialogs.declined().size(), declined ? 1 : 0);
    if (declined)
        QCOMPARE(dialogs.declined().first(),
                 QStringLiteral("Ready to Program: Do not power down Note: plug in now."));
    // what was asked is always told, and never among the results
    QVERIFY(contents(progress).startsWith("Ready to Program: Do not power down"));
    // results must be empty even for a declined question: everything a box says goes to the
    // progress stream.
    QVERIFY(contents(results).isEmpty());
    std::fclose(results);
    std::fclose(progress);
}

void TestHeadlessDialogs::fileDialogsAreCancelled()
{
    FILE *sink = std::tmpfile();
    // One stream serves as both results and progress here, because only the return values and
    // declined() are checked.
    NuvctlOutput out(false, sink, sink);
    HeadlessDialogs dialogs(&out, true);
    // Even with --yes set, every file dialog returns an empty path, and each adds an entry to
    // declined(), hence the count of 3.
    QVERIFY(dialogs.existingDirectory("Select USB Drive", "/").isEmpty());
    QVERIFY(dialogs.openFileName("Open", "/", "*").isEmpty());
    QVERIFY(dialogs.saveFileName("Save", "/", "*").isEmpty());
    QCOMPARE(dialogs.declined().size(), 3);
    std::fclose(sink);
}

void TestHeadlessDialogs::progressByTenths()
{
    FILE *results = std::tmpfile();
    FILE *progress = std::tmpfile();
    NuvctlOutput out(false, results, progress);
    HeadlessDialogs dialogs(&out, false);
    dialogs.progressStarted("Programming STM chip...", 0, 65536);
    // Steps of 256 from 0 to 65536 make 257 calls, yet the stream must get only 11 percentage
    // lines, 0 % through 100 %, plus the label line.
    for (int v = 0; v <= 65536; v += 256)
        dialogs.progressChanged(v);
    dialogs.progressFinished();
    // trimmed() removes the last newline, so split gives no empty final element to count.
    const QList<QByteArray> lines = contents(progress).trimmed().split('\n');
    // the label, then 0 %, 10 % ... 100 %: not a line per block
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.first(), QByteArray("Programming STM chip..."));
    QCOMPARE(lines.at(1), QByteArray("Programming STM chip... 0 %"));
    QCOMPARE(lines.last(), QByteArray("Programming STM chip... 100 %"));
    std::fclose(results);
    std::fclose(progress);
}

NUV_TEST_MAIN(TestHeadlessDialogs)
#include "tst_headlessdialogs.moc"
