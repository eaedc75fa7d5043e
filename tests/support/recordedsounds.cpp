/*
 * Collects played sound file names while installed as the SoundPlayer instance, and uninstalls
 * itself only if it is still the current one.
 */
#include "recordedsounds.h"

RecordedSounds::RecordedSounds()
{
    SoundPlayer::setInstance(this);
}

RecordedSounds::~RecordedSounds()
{
    if (SoundPlayer::instance() == this)
        SoundPlayer::setInstance(nullptr);
}

void RecordedSounds::play(const QString &file)
{
    played << file;
}
