#pragma once

#include "configrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class QIODevice;

// The binary configuration file (".ecfg"): a magic, a format version and a
// list of configuration records in QDataStream form (Qt 5.6, big-endian).
class ConfigFile
{
public:
    static constexpr int MagicSize = 25;
    static constexpr qint16 FileVersion = 0;
    // QDataStream::Qt_5_6
    static constexpr int StreamVersion = 17;
    // A record with an empty model text: length word, 16 16-bit and 12 32-bit values.
    static constexpr int MinRecordSize = 4 + 36 + 48;

    static QByteArray magic();

    static QString magicMissingText();
    static QString versionMismatchText(qint16 actual);
    static QString corruptionText();

    // Writes the file to an unopened device. A QSaveFile is committed, so its
    // target is replaced only once everything is written.
    static bool writeConfigFile(QString &error, QIODevice *device,
                                const QList<ConfigRecord> &records);
    // Reads a file from an unopened device; on any failure `out` is empty.
    static bool readConfigFile(QString &error, QIODevice *device, QList<ConfigRecord> &out);

    // The same on the local file of a URL. Writing goes through a temporary
    // file beside the target, so an existing file survives a failed write.
    static bool writeConfigFile(QString &error, const QUrl &url,
                                const QList<ConfigRecord> &records);
    static bool readConfigFile(QString &error, const QUrl &url, QList<ConfigRecord> &out);

    // The local path a URL names: "file:" URLs, plain absolute or relative
    // paths, Windows drive paths ("C:/x", read as scheme "c") and "qrc:".
    static QString localPath(const QUrl &url);
};
