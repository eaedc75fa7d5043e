#pragma once

class QSound;

// Plays the operator's sound cues. The default plays them on the audio
// device (silently when there is none); tests install one that records them.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    virtual void play(QSound *sound) = 0;

    static SoundPlayer *instance();
    // Takes no ownership; nullptr restores the audio device.
    static void setInstance(SoundPlayer *player);
};
