#pragma once

#include <QString>

// Plays the operator's sound cues: through the player installed (the
// window's plays them on the audio device, tests' record them), or not at all.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    // A sound file, such as ":/QML/chord.wav".
    virtual void play(const QString &file) = 0;

    static SoundPlayer *instance();
    // Takes no ownership; nullptr: no sound.
    static void setInstance(SoundPlayer *player);
};
