#pragma once

#include "soundplayer.h"

// A station without a window has no one to hear its cues: none is played,
// and the missing audio device is never mentioned.
class SilentSounds : public SoundPlayer
{
public:
    void play(const QString &file) override;
};
