#include "terminalwording.h"

namespace
{
struct Phrase {
    const char *window;
    const char *terminal;
};

// the window's words, as the controller writes them, spaces simplified
const Phrase kPhrases[] = {
    {"Click the Add Connected Driver Program to Database button to add the new output values "
     "to your database.",
     ""},
    {"then press Start Lot Programming.", "then run the lot again."},
    {"and press the Upgrade-Firmware button again.", "and run nuvctl upgrade again."},
};

// nuvctl answers it itself when it stops a lot: the operator has nothing to press
const char kAbortQuestion[] = "Do you really want to Abort Lot programming??";
} // namespace

QString TerminalWording::of(const QString &windowText)
{
    QString text = windowText.simplified();
    if (text.startsWith(QLatin1String(kAbortQuestion)))
        return QString();
    for (const Phrase &p : kPhrases)
        text.replace(QLatin1String(p.window), QLatin1String(p.terminal));
    return text.simplified();
}
