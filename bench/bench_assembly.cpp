// Cost of cutting answers out of the received bytes: a plain answer, one whose
// data holds the start marker (framing search), and a hostile stream of
// markers that never forms an answer. Prints figures; not a test.
#include "drivercommand.h"
#include "driversimulator.h"
#include "simgroups.h"
#include "tulserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace
{
constexpr int Rounds = 20000;

// Microseconds per delivery of `wire` in `chunk`-byte pieces; how many packets came out.
double usPerRound(const QByteArray &wire, int chunk, int *packets)
{
    TULSerial link;
    int n = 0;
    QObject::connect(&link, &TULSerial::packetDataChanged, [&n] { ++n; });
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < Rounds; ++r)
        for (int i = 0; i < wire.size(); i += chunk)
            link.receiveChunk(wire.mid(i, chunk));
    *packets = n;
    return double(t.nsecsElapsed()) / 1000.0 / Rounds;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimGroups::Transfer x;
    const QByteArray plain =
        DriverSimulator::responseFrame(DriverCommand::XFERRESPONSE, SimGroups::encode(x), true);
    x.xferTriacShutdownOn = 0x5AA5; // the last value: the deepest framing search
    x.xferAnalogFunctionNum = 0x5AA5;
    const QByteArray marked =
        DriverSimulator::responseFrame(DriverCommand::XFERRESPONSE, SimGroups::encode(x), true);
    QByteArray hostile;
    while (hostile.size() < TULSerial::MaxPendingBytes - 4)
        hostile += QByteArray::fromHex("5aa5");
    hostile += QByteArray::fromHex("55aa");

    struct Case {
        const char *name;
        QByteArray wire;
        int chunk;
    };
    const Case cases[] = {{"transfer answer, whole", plain, 1 << 20},
                          {"transfer answer, 8-byte chunks", plain, 8},
                          {"transfer answer with two markers inside, whole", marked, 1 << 20},
                          {"transfer answer with two markers inside, 8-byte chunks", marked, 8},
                          {"1 KB of start markers, then an end marker", hostile, 1 << 20}};
    std::printf("%-56s %8s %10s %8s\n", "received", "bytes", "us/round", "packets");
    for (const Case &c : cases) {
        int packets = 0;
        const double us = usPerRound(c.wire, c.chunk, &packets);
        std::printf("%-56s %8d %10.2f %8.2f\n", c.name, int(c.wire.size()), us,
                    double(packets) / Rounds);
    }
    return 0;
}
