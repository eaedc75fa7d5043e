#pragma once

#include <QString>

// Plays the operator's sound cues. The default plays them on the audio
// device, and without one says so once; tests install one that records them.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    // A sound file, such as ":/QML/chord.wav".
    virtual void play(const QString &file) = 0;

    static SoundPlayer *instance();
    // Takes no ownership; nullptr restores the audio device.
    static void setInstance(SoundPlayer *player);
};
