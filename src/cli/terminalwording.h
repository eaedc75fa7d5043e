#pragma once

#include <QString>

// The window's words for a terminal: what the controller tells an operator
// in front of its buttons ("press Abort Lot Programming") said as a person at
// a shell acts on it. Texts without such words pass unchanged.
class TerminalWording
{
public:
    // The text for a terminal; empty when it has nothing to say there.
    static QString of(const QString &windowText);
};
