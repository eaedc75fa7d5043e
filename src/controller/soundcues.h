#pragma once

#include <QString>

// The sounds of a lot, from the resources.
namespace SoundCue
{
// a driver of the lot is done: take it out
inline const QString Configured = QStringLiteral(":/QML/configured.wav");
inline const QString UserDisconnect = QStringLiteral(":/UserDisconnect.wav");
// the next driver is wanted, or the lot is held
inline const QString Chord = QStringLiteral(":/QML/chord.wav");
// the lot is complete
inline const QString LotFinished = QStringLiteral(":/LotFinished.wav");
inline const QString Ringout = QStringLiteral(":/QML/ringout.wav");
} // namespace SoundCue
