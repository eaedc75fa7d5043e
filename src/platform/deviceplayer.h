#pragma once

#include "soundplayer.h"

#include <QHash>
#include <QPointer>

class QSound;

// Plays the sound cues on the audio device; without one, says so once. The
// window installs it; a program that plays nothing never links Qt Multimedia.
class DevicePlayer : public SoundPlayer
{
public:
    void play(const QString &file) override;

private:
    bool m_told = false;
    QHash<QString, QPointer<QSound>> m_sounds;
};
