// Round trip of each read command against the simulated driver at 19200-baud
// pacing, beside the wire time of its request and response plus the driver's
// think time. Prints figures; not a test.
#include "benchfigures.h"
#include "drivercommand.h"
#include "drivermessage.h"
#include "driverprofile.h"
#include "driversimulator.h"
#include "tulserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Think time the simulator adds before each answer; the ideal figure below counts it once per
// command, since each round sends one request and waits for one response.
constexpr int ThinkMs = 5;
// Samples per command; with 20 the median taken below is the sample at index 10 of the sorted
// list.
constexpr int Rounds = 20;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DriverSimulator sim;
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    // Pacing makes the simulator deliver at 19200-baud speed rather than as fast as the pseudo
    // terminal allows, so the measured round trip can be set beside wire time.
    sim.setPaced(true);
    sim.setThinkTime(ThinkMs);

    TULSerial link;
    DriverMessage msg(&link);
    link.openPort(sim.devicePath());
    if (!link.isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.devicePath()));
        return 1;
    }

    const quint8 commands[] = {
        DriverCommand::READFW,     DriverCommand::READBARCODE,   DriverCommand::READMODEL,
        DriverCommand::READFAULTS, DriverCommand::READPOWERFAIL, DriverCommand::READRUNTIME,
        DriverCommand::READNTC,    DriverCommand::READVOLT,      DriverCommand::READCURRENT,
        DriverCommand::READXFER,   DriverCommand::READSOFTSTART};

    std::printf("driver: %s, 19200 baud paced, think time %d ms, %d rounds each\n",
                qPrintable(sim.driver().identity()), ThinkMs, Rounds);
    std::printf("%-14s %8s %8s %10s %10s %7s\n", "command", "req B", "resp B", "wire+think",
                "median", "ratio");
    // Largest measured-to-ideal ratio over all commands, reported at the end against the 1.2
    // target.
    double worst = 0;
    for (quint8 cmd : commands) {
        std::vector<double> samples;
        int reqBytes = 0;
        int respBytes = 0;
        for (int i = 0; i < Rounds; ++i) {
            // A fresh loop per round; it returns on either success or failure, and ok tells which
            // one ended it.
            QEventLoop loop;
            bool ok = false;
            auto c1 = QObject::connect(&msg, &DriverMessage::messageSucceeded, &loop, [&] {
                ok = true;
                loop.quit();
            });
            auto c2 =
                QObject::connect(&msg, &DriverMessage::messageFailed, &loop, [&] { loop.quit(); });
            // READFW is always framed with a CRC; other commands follow the link's current CRC
            // mode, which changes the request's length.
            const bool crc = cmd == DriverCommand::READFW || link.crcMode();
            // The request's size is taken by building the same frame the link sends, so the wire
            // figure matches the bytes actually written.
            reqBytes = TULSerial::buildFrame(cmd, QByteArray(), crc, 0xFF).size();
            QElapsedTimer t;
            t.start();
            msg.sendMessage(cmd, DriverCommand::expectedCodeFor(cmd), QByteArray(), 2, 0, 2);
            loop.exec();
            const double ms = t.nsecsElapsed() / 1e6;
            // Both connections are dropped before the pause below, so a late signal cannot flip ok
            // or quit a loop of a round that is already over.
            QObject::disconnect(c1);
            QObject::disconnect(c2);
            // A single failed round ends the whole run with exit code 1; no figures are printed
            // for the remaining commands.
            if (!ok) {
                std::fprintf(stderr, "command %d failed\n", cmd);
                return 1;
            }
            // Response bytes are counted as the stored response plus 4; only the last round's
            // sizes are kept, as every round sends the same command.
            respBytes = msg.response.size() + 4;
            samples.push_back(ms);
            // let the line fall quiet between rounds
            QEventLoop pause;
            // A 5 ms gap between rounds keeps one round's trailing bytes out of the next round's
            // timing.
            QTimer::singleShot(5, &pause, &QEventLoop::quit);
            pause.exec();
        }
        // the median: a loaded machine's stray scheduling delays are not the link's
        std::sort(samples.begin(), samples.end());
        const double measured = samples[samples.size() / 2];
        // Worked example: if wireMs gave 2.0 ms for the request and 3.0 ms for the response, ideal
        // is 2.0 + 3.0 + 5 = 10.0 ms, and a median of 11.5 ms gives a ratio of 1.15.
        const double ideal = wireMs(reqBytes) + wireMs(respBytes) + ThinkMs;
        const double ratio = measured / ideal;
        worst = qMax(worst, ratio);
        // The command's name comes from its table entry; when find returns null the row is
        // labelled "?".
        std::printf("%-14s %8d %8d %9.2fms %8.2fms %7.3f\n",
                    DriverCommand::find(cmd) ? DriverCommand::find(cmd)->name : "?", reqBytes,
                    respBytes, ideal, measured, ratio);
    }
    std::printf("worst ratio %.3f (target at most 1.2)\n", worst);
    return 0;
}
