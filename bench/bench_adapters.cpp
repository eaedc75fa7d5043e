// Several adapters of one nuvsim at once, all paced: each answers at the line
// speed whatever the others do. Every round sends one request to every
// adapter together and waits for all the answers. Prints figures; not a test.
// bench_adapters [ROUNDS]
#include "benchfigures.h"
#include "drivercommand.h"
#include "simlauncher.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVector>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{
int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        struct termios tio;
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// One round: the request to every adapter, then every answer's end marker.
// Returns the bytes of one answer, 0 when one did not come.
int round(const QVector<int> &fds, const QByteArray &request)
{
    for (int fd : fds)
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            return 0;
    QVector<QByteArray> rx(fds.size());
    int pending = fds.size();
    QElapsedTimer t;
    t.start();
    while (pending > 0 && t.elapsed() < 5000) {
        QVector<pollfd> pfds;
        for (int fd : fds)
            pfds.append({fd, POLLIN, 0});
        ::poll(pfds.data(), nfds_t(pfds.size()), 100);
        for (int i = 0; i < fds.size(); ++i) {
            if (!(pfds[i].revents & POLLIN) || rx[i].endsWith(QByteArray::fromHex("55aa")))
                continue;
            char buf[256];
            const ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n > 0)
                rx[i].append(buf, int(n));
            if (rx[i].endsWith(QByteArray::fromHex("55aa")))
                --pending;
        }
    }
    return pending == 0 ? rx.first().size() : 0;
}
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    int rounds = 20;
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        rounds = QByteArray(argv[1]).toInt();
    const QByteArray request = TULSerial::buildFrame(DriverCommand::READFW, {}, true, 0xFF);

    std::printf("nuvsim --adapters K --pace --think 0: READFW to every adapter at once, %d "
                "rounds\n",
                rounds);
    for (int adapters : {1, 3, 6}) {
        SimLauncher sim({QStringLiteral("--adapters"), QString::number(adapters),
                         QStringLiteral("--pace"), QStringLiteral("--think"), QStringLiteral("0"),
                         QStringLiteral("--exit-with-parent")});
        if (!sim.ok()) {
            std::printf("  %d adapters: %s\n", adapters, qPrintable(sim.error()));
            return 1;
        }
        QVector<int> fds;
        for (const QString &port : sim.ports())
            fds.append(openRaw(port));
        int answerBytes = round(fds, request); // the first opens the lines
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds && answerBytes > 0; ++i)
            answerBytes = round(fds, request);
        const double perRound = t.nsecsElapsed() / 1e6 / rounds;
        for (int fd : fds)
            ::close(fd);
        if (answerBytes == 0) {
            std::printf("  %d adapters: an answer did not come\n", adapters);
            return 1;
        }
        std::printf("  %d adapters: %6.2f ms a round; the line needs %6.2f ms for the request "
                    "and %6.2f ms for the %d-byte answer, %6.2f ms together\n",
                    adapters, perRound, wireMs(request.size()), wireMs(answerBytes), answerBytes,
                    wireMs(request.size() + answerBytes));
    }
    return 0;
}
