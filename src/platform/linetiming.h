#pragma once

// The Linux side of timing a serial line's answers. While an instance lives,
// this thread's sleeps keep to the microsecond: the wait for the rest of an
// answer is timed to the line, not rounded up by the default 50 us of slack.
class LineTiming
{
public:
    LineTiming();
    ~LineTiming();
    LineTiming(const LineTiming &) = delete;
    LineTiming &operator=(const LineTiming &) = delete;

    // Whether the file descriptor has bytes to read now, without waiting.
    static bool readable(int fd);

private:
    int m_saved;
};
