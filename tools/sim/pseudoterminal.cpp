/*
 * Opens a pseudo-terminal pair and gives byte-level access to its master side. open() closes any
 * earlier pair and sets the line raw. It also makes the master non-blocking, so readAvailable()
 * returns once the input is drained and write() returns a short count instead of waiting.
 */
#include "pseudoterminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() = default;

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open()
{
    close();
    char name[256] = {0};
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    // Raw mode passes bytes unchanged, without echo or line editing.
    cfmakeraw(&tio);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return false;
    }
    const int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    // Close-on-exec keeps both descriptors out of programs this process starts.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_path = QString::fromLocal8Bit(name);
    return true;
}

void PseudoTerminal::close()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

qint64 PseudoTerminal::write(const QByteArray &data)
{
    if (m_master < 0)
        return -1;
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A failure after some bytes reports what went out; a failure before any byte reports
            // -1.
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray out;
    if (m_master < 0)
        return out;
    char buf[4096];
    for (;;) {
        // Reads until read() returns 0 or fails, retrying only when interrupted by a signal.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return out;
}
