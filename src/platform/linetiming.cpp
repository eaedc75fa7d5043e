/*
 * Lowers this thread's timer slack to 1000 ns while the object lives, restores the saved value
 * afterwards, and polls a descriptor without blocking.
 */
#include "linetiming.h"

#include <poll.h>
#include <sys/prctl.h>

LineTiming::LineTiming() : m_saved(::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL))
{
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

LineTiming::~LineTiming()
{
    if (m_saved > 0)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_saved), 0UL, 0UL, 0UL);
}

bool LineTiming::readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) > 0;
}
