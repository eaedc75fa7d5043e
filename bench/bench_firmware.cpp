// Times a 64 KiB firmware upgrade through the simulated bootloader at
// 115200 baud 8E1, byte by byte, phase by phase, against the time the bytes
// exchanged in each phase need on the wire; then the real nuvctl upgrading
// K = 1, 4, 16 simulated units in their bootloaders at once, its rate against
// one unit's. Prints figures; asserts nothing.

#include "hexwriter.h"
#include "simbootloader.h"
#include "simbootloaderhost.h"
#include "simlauncher.h"
#include "updatefirmware.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace
{
// Nothing on screen: the figures are about the line.
class SilentDialogs : public UserDialogs
{
public:
    QMessageBox::StandardButton messageBox(QMessageBox::Icon, const QString &, const QString &,
                                           const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QString existingDirectory(const QString &, const QString &) override { return QString(); }
    QString openFileName(const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString saveFileName(const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    void progressStarted(const QString &, int, int) override {}
    void progressChanged(int) override {}
    void progressFinished() override {}
};

// One gang upgrade of `k` units through nuvctl: its seconds, or -1 when it
// did not upgrade every unit; `slowest` the longest one unit's upgrade took
// (erase, write, verify), 0 when the run does not say.
double gangSeconds(int k, const QString &hex, const QString &work, double *slowest)
{
    *slowest = 0;
    SimLauncher sim({QStringLiteral("--adapters"), QString::number(k),
                     QStringLiteral("--in-bootloader"), QStringLiteral("--pace")});
    if (!sim.ok()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return -1;
    }
    QStringList args{QStringLiteral("upgrade"),
                     hex,
                     QStringLiteral("--bootloader"),
                     QStringLiteral("--yes"),
                     QStringLiteral("--json"),
                     QStringLiteral("--data-folder"),
                     work,
                     QStringLiteral("--records"),
                     work + QStringLiteral("/records.sqlite")};
    for (const QString &port : sim.ports())
        args << QStringLiteral("--port") << port;
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nuvctl"), args);
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    // one port is today's one-unit upgrade: its one line, no summary
    const bool all = k == 1 ? summary.value(QStringLiteral("upgradeResult")).toInt(-1) == 0
                            : summary.value(QStringLiteral("upgraded")).toInt() == k;
    if (p.exitCode() != 0 || !all) {
        std::fprintf(stderr, "K=%d: exit %d: %s\n", k, p.exitCode(), lines.last().constData());
        return -1;
    }
    for (const QByteArray &line : lines)
        *slowest = qMax(
            *slowest,
            QJsonDocument::fromJson(line).object().value(QStringLiteral("ms")).toDouble() / 1000.0);
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    // the upgrade's debug log would scatter the table
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QCoreApplication app(argc, argv);
    SilentDialogs dialogs;
    UserDialogs::setInstance(&dialogs);

    constexpr int Size = 64 * 1024;
    QByteArray image(Size, char(0));
    quint32 x = 12345;
    for (char &c : image) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hex"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(HexWriter::toHex(image, 0x08000000)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();

    // "--small-pages": a chip with 128-byte pages, where the image covers 512 of them
    const bool smallPages = app.arguments().contains(QStringLiteral("--small-pages"));
    SimBootloaderHost host;
    QString error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    qint64 byteNs = 0;
    host.run([&](SimBootloader *b) {
        b->setPaced(true);
        b->setBitsPerByte(SimBootloader::BitsEvenParity);
        b->chip().setSmallPages(smallPages);
        byteNs = b->byteTimeNs();
    });

    UpdateFirmware fw;
    fw.setPortName(host.devicePath());
    // the whole file is read and judged before the driver is asked to jump
    QElapsedTimer checkClock;
    checkClock.start();
    QString why;
    if (fw.checkFile(QUrl::fromLocalFile(path), &why) != UpdateFirmware::Programmed) {
        std::fprintf(stderr, "image refused: %s\n", qPrintable(why));
        return 1;
    }
    const double checkMs = checkClock.nsecsElapsed() / 1e6;
    if (fw.readHexFile(path) != Size) {
        std::fprintf(stderr, "image not read\n");
        return 1;
    }

    std::printf("64 KiB image, %s pages, 115200 baud 8E1 (%.1f us a byte), answers byte by byte\n",
                smallPages ? "128-byte" : "1 KiB", byteNs / 1000.0);
    std::printf("file check before the jump request: %.2f ms\n", checkMs);
    // a transaction: one block sent and its answer awaited; its turnaround is
    // the time it took, beside the wire time of its bytes
    std::printf("%-11s %9s %9s %9s %10s %7s %12s %12s %12s\n", "phase", "seconds", "to chip",
                "from chip", "wire s", "ratio", "transactions", "turnaround", "wire");
    bool ok = true;
    auto phase = [&](const char *name, const std::function<bool()> &step) {
        host.run([](SimBootloader *b) { b->resetCounters(); });
        const int blocks0 = fw.transactions();
        QElapsedTimer clock;
        clock.start();
        const bool passed = step();
        const double seconds = clock.nsecsElapsed() / 1e9;
        qint64 in = 0;
        qint64 out = 0;
        host.run([&](SimBootloader *b) {
            in = b->bytesReceived();
            out = b->bytesSent();
        });
        const double wire = double(in + out) * double(byteNs) / 1e9;
        const int blocks = qMax(1, fw.transactions() - blocks0);
        std::printf("%-11s %9.3f %9lld %9lld %10.3f %7.3f %12d %9.3f ms %9.3f ms%s\n", name,
                    seconds, in, out, wire, wire > 0 ? seconds / wire : 0.0, blocks,
                    seconds * 1e3 / blocks, wire * 1e3 / blocks, passed ? "" : "  FAILED");
        ok = ok && passed;
    };
    phase("connection", [&] { return fw.initiateBootloader() == UpdateFirmware::ReadyToErase; });
    phase("erase", [&] { return fw.eraseSTMchip(); });
    phase("write", [&] { return fw.programSTMchip() == Size; });
    phase("verify", [&] { return fw.verifySTMchip(); });
    fw.startApplication();
    fw.closePort();
    std::printf("target: write and verify ratios under 1.03\n");
    host.stop();

    // every fixture's unit at once: the run from nuvctl's start to its summary
    std::printf("\nnuvctl upgrade --bootloader over K simulated units at once (paced, 64 KiB)\n");
    std::printf("%4s %10s %14s %12s %12s\n", "K", "seconds", "units/hour", "vs one unit", "target");
    double one = 0;
    for (const int k : {1, 4, 16}) {
        double slowest = 0;
        const double seconds = gangSeconds(k, path, dir.path(), &slowest);
        if (seconds <= 0) {
            std::printf("%4d %10s\n", k, "FAILED");
            ok = false;
            continue;
        }
        const double rate = k * 3600.0 / seconds;
        if (k == 1)
            one = rate;
        std::printf("%4d %10.2f %14.1f %11.2fx %11.1fx %12.2f s\n", k, seconds, rate,
                    one > 0 ? rate / one : 0.0, 0.9 * k, slowest);
    }
    UserDialogs::setInstance(nullptr);
    return ok ? 0 : 1;
}
