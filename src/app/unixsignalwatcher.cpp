/*
 * Delivers Unix signals as Qt signals. The handler writes the signal number as one byte into a
 * socket pair held in file-wide state; a notifier on the other end wakes the event loop, and
 * readPipe drains the bytes, emitting signalReceived for each. Only the first instance creates the
 * pair and a notifier, so later ones stay invalid and their watch fails.
 */
#include "unixsignalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int g_pipe[2] = {-1, -1};
}

UnixSignalWatcher::UnixSignalWatcher(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0)
        return; // one watcher per process
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Non-blocking ends keep the handler from stalling on a full buffer and let the loop in
        // readPipe stop once the pair is drained.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPipe);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Reset so that a later watcher can create a new pair.
    g_pipe[0] = g_pipe[1] = -1;
}

bool UnixSignalWatcher::watch(int signum)
{
    if (!m_notifier)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = &UnixSignalWatcher::handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(signum, &sa, nullptr) == 0;
}

void UnixSignalWatcher::handler(int signum)
{
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(signum);
    if (g_pipe[0] >= 0 && ::write(g_pipe[0], &c, 1) < 0) {
        // nothing to do in a signal handler
    }
    errno = saved;
}

void UnixSignalWatcher::readPipe()
{
    unsigned char c = 0;
    while (::read(g_pipe[1], &c, 1) == 1)
        emit signalReceived(int(c));
}
