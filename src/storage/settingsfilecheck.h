#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Looks at the INI settings file before Qt loads it. Qt reads a stored
// variant recursively, so a value of lists nested some hundred thousand deep
// ends the process at every start; such values are taken out of the file
// (the program then uses their defaults), and a file too large to be settings
// is set aside whole. What is taken out is kept beside the file.
class SettingsFileCheck
{
public:
    // Deeper than any setting this program stores.
    static constexpr int MaxNesting = 64;
    // Settings take some kilobytes; beyond this the file is not settings.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // Checks and, when needed, rewrites the file at `path`; one note per
    // value or file refused, empty when there was nothing to refuse.
    static QStringList run(const QString &path);

    // How deep containers nest in a stored variant (the bytes of an
    // "@Variant(...)" value), counted up to limit + 1.
    static int nesting(const QByteArray &stream, int limit = MaxNesting);
    // The bytes an INI value stands for, quotes and escapes undone.
    static QByteArray unescape(const QByteArray &value);
};
