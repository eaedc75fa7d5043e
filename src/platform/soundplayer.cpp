#include "soundplayer.h"

#include <QSound>

namespace
{
class DevicePlayer : public SoundPlayer
{
public:
    void play(QSound *sound) override { sound->play(); }
};

SoundPlayer *gInstalled = nullptr;
} // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer *SoundPlayer::instance()
{
    if (gInstalled)
        return gInstalled;
    static DevicePlayer device;
    return &device;
}

void SoundPlayer::setInstance(SoundPlayer *player)
{
    gInstalled = player;
}
