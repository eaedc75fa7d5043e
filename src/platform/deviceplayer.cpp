#include "deviceplayer.h"

#include "logcategories.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QSound>

void DevicePlayer::play(const QString &file)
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
