#include "soundplayer.h"

#include "logcategories.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSound>

namespace
{
class DevicePlayer : public SoundPlayer
{
public:
    void play(const QString &file) override
    {
        // without an output device every sound would only report its own
        // failure; asked each time, so a device plugged in later is used
        if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty()) {
            if (!m_told)
                qCWarning(lcController) << "no audio device: the sound cues are not played";
            m_told = true;
            return;
        }
        // made on first use: each one connects to the sound server
        QPointer<QSound> &sound = m_sounds[file];
        if (!sound)
            sound = new QSound(file, QCoreApplication::instance());
        sound->play();
    }

private:
    bool m_told = false;
    QHash<QString, QPointer<QSound>> m_sounds;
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
