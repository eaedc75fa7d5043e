/*
 * Rewrites window-directed wording for a terminal by replacing fixed phrases, and deletes those
 * whose replacement is empty.
 */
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
} // namespace

QString TerminalWording::of(const QString &windowText)
{
    QString text = windowText.simplified();
    for (const Phrase &p : kPhrases)
        text.replace(QLatin1String(p.window), QLatin1String(p.terminal));
    // Simplifying again trims spaces left where a phrase was deleted; a text made only of it ends
    // empty.
    return text.simplified();
}
