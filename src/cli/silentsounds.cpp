/*
 * Plays nothing: every cue file passed in is ignored.
 */
#include "silentsounds.h"

void SilentSounds::play(const QString &) {}
