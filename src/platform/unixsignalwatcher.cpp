#include "unixsignalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace
{
int g_pipe[2] = {-1, -1};
// read by the handler: only plain memory, written while no signal is caught
// from it
volatile sig_atomic_t g_held = 0;
char g_notice[256];
volatile sig_atomic_t g_noticeLength = 0;
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0)
        return; // one watcher per process
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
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
    if (g_held && g_noticeLength > 0 &&
        ::write(STDERR_FILENO, g_notice, size_t(g_noticeLength)) < 0) {
        // nor here
    }
    errno = saved;
}

void UnixSignalWatcher::setHeldNotice(const QByteArray &notice)
{
    g_noticeLength = 0;
    const int length = qMin(notice.size(), int(sizeof g_notice));
    std::memcpy(g_notice, notice.constData(), size_t(length));
    g_noticeLength = length;
}

void UnixSignalWatcher::setHeld(bool held)
{
    if (held || !m_notifier) {
        g_held = held ? 1 : 0;
        return;
    }
    // what came while held is still in the pipe: it goes with the held ones
    readPipe();
    g_held = 0;
    // passed on from the event loop: whoever ended the hold finishes first
    const QVector<int> passed = std::exchange(m_held, {});
    for (const int signum : passed)
        emit signalDeferred(signum);
    for (const int signum : passed)
        QMetaObject::invokeMethod(
            this, [this, signum] { emit signalReceived(signum); }, Qt::QueuedConnection);
}

void UnixSignalWatcher::readPipe()
{
    unsigned char c = 0;
    while (::read(g_pipe[1], &c, 1) == 1) {
        if (g_held)
            m_held.append(int(c));
        else
            emit signalReceived(int(c));
    }
}
