#pragma once

#include "soundplayer.h"

#include <QStringList>

// Records the sound cues instead of playing them, as their file names;
// installed for the life of the object.
class RecordedSounds : public SoundPlayer
{
public:
    RecordedSounds();
    ~RecordedSounds() override;
    void play(const QString &file) override;

    QStringList played;
};
