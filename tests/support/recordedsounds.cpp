#include "recordedsounds.h"

#include <QSound>

RecordedSounds::RecordedSounds()
{
    SoundPlayer::setInstance(this);
}

RecordedSounds::~RecordedSounds()
{
    if (SoundPlayer::instance() == this)
        SoundPlayer::setInstance(nullptr);
}

void RecordedSounds::play(QSound *sound)
{
    played << sound->fileName();
}
