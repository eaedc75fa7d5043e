#include "soundplayer.h"

namespace
{
// until a player is installed (the window installs the audio device's)
class NoSound : public SoundPlayer
{
public:
    void play(const QString &) override {}
};

SoundPlayer *gInstalled = nullptr;
} // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer *SoundPlayer::instance()
{
    if (gInstalled)
        return gInstalled;
    static NoSound none;
    return &none;
}

void SoundPlayer::setInstance(SoundPlayer *player)
{
    gInstalled = player;
}
