#pragma once

#include <QByteArray>
#include <QString>

// Writes files whole or not at all: on any failure (a full disk, a folder
// that refuses the file, a path that is not a regular file) the file keeps
// what it held and the caller gets the reason.
class FileSaver
{
public:
    enum class Result { Written, Unchanged, Failed };

    // Replaces the file's content. Content equal to what the file already
    // holds writes nothing.
    static Result save(const QString &path, const QByteArray &content, QString *error = nullptr);
    // Adds bytes at the end; a short append is cut back, so the file never
    // ends in half a line.
    static bool append(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // Files larger than this are never compared byte for byte; they are rewritten.
    static constexpr qint64 MaxCompareBytes = 256 * 1024 * 1024;

private:
    static bool isUsablePath(const QString &path, QString *error);
};
