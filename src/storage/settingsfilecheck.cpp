/*
 * Checks an INI settings file before QSettings reads it. A file larger than MaxFileSize is renamed
 * to "<path>.refused" whole. Otherwise each key=value line holding "@Variant(" is unescaped, and
 * its variant stream is walked by nesting() without recursion. Lines nesting deeper than
 * MaxNesting are blanked in the file and copied, under their section header, into the ".refused"
 * file. Both files are written through FileSaver; when either save fails, the whole file is
 * renamed aside instead, and every note is logged and returned.
 */
#include "settingsfilecheck.h"

#include "filesaver.h"
#include "logcategories.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

namespace
{
// The marker QSettings writes before a value it stores as a serialized variant rather than as
// plain text.
const QByteArray VariantTag = QByteArrayLiteral("@Variant(");

// Variant type numbers of the stream format.
enum Type : quint32 {
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Char = 7,
    Map = 8,
    List = 9,
    String = 10,
    StringList = 11,
    ByteArray = 12,
    Hash = 28,
};

// Gives -1 for a non-hex character, which is what ends an "\x" escape in unescape().
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The deepest of the stored variants in one INI value; a list of values is
// written as several, each an "@Variant(" of its own.
int deepestIn(const QByteArray &value)
{
    // The stream bytes sit in the INI line with escapes, so they are undone before the variant is
    // walked.
    const QByteArray text = SettingsFileCheck::unescape(value);
    int deepest = 0;
    // Searching on from at + 1 also finds tags inside an earlier variant's bytes; taking the
    // maximum keeps that harmless.
    for (int at = text.indexOf(VariantTag); at >= 0; at = text.indexOf(VariantTag, at + 1)) {
        // the walk ends where the variant does: what follows it is not read
        deepest = qMax(deepest, SettingsFileCheck::nesting(text.mid(at + VariantTag.size())));
        // Past the limit the line is refused whatever else it holds, so the remaining tags are not
        // walked.
        if (deepest > SettingsFileCheck::MaxNesting)
            break;
    }
    return deepest;
}
} // namespace

QByteArray SettingsFileCheck::unescape(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    const int n = value.size();
    for (int i = 0; i < n; ++i) {
        const char c = value.at(i);
        // Quotes are dropped wherever they stand, not only around the value.
        if (c == '"')
            continue;
        // A backslash that is the last character is kept as it is.
        if (c != '\\' || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const char e = value.at(++i);
        switch (e) {
        case 'a':
            out.append('\a');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'v':
            out.append('\v');
            break;
        case 'x': {
            int v = 0;
            // Any number of hex digits is taken, kept to 16 bits, and then cut to its low byte:
            // "\x1234" gives 0x1234 and appends 0x34.
            while (i + 1 < n && hexValue(value.at(i + 1)) >= 0)
                v = (v * 16 + hexValue(value.at(++i))) & 0xFFFF;
            out.append(char(v));
            break;
        }
        default:
            // Octal digits work the same way, with no limit on their count.
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                while (i + 1 < n && value.at(i + 1) >= '0' && value.at(i + 1) <= '7')
                    v = (v * 8 + (value.at(++i) - '0')) & 0xFFFF;
                out.append(char(v));
            } else {
                // Any other escaped character, such as a backslash or a quote, stands for itself.
                out.append(e);
            }
        }
    }
    return out;
}

int SettingsFileCheck::nesting(const QByteArray &stream, int limit)
{
    // walked with a stack of its own: the depth is what is being judged
    struct Frame {
        // The number of elements of this container still to be read.
        quint32 left;
        bool map; // each element is a key, then a variant
    };
    std::vector<Frame> stack;
    int deepest = 0;
    int pos = 0;
    const int size = stream.size();
    // Reads four big-endian bytes; false, leaving pos where it was, when fewer than four remain.
    auto u32 = [&](quint32 *v) {
        if (size - pos < 4)
            return false;
        *v = qFromBigEndian<quint32>(stream.constData() + pos);
        pos += 4;
        return true;
    };
    auto skip = [&](qint64 bytes) {
        // The count is compared as qint64, so a length near 0xFFFFFFFF cannot overflow pos.
        if (bytes > size - pos)
            return false;
        pos += int(bytes);
        return true;
    };
    auto text = [&] {
        quint32 length = 0;
        // A length of 0xFFFFFFFF marks a null string with no bytes after it.
        return u32(&length) && (length == 0xFFFFFFFFu || skip(length));
    };

    for (;;) {
        // Inside a Map or Hash, each element's key string comes before its variant.
        if (!stack.empty() && stack.back().map && !text())
            break;
        quint32 type = 0;
        // settings are streamed as Qt 4.0 did: no null flag after the type
        if (!u32(&type))
            break;
        bool ok = true;
        bool opened = false;
        switch (type) {
        case Invalid: // stored with an empty string after it
        case String:
        case ByteArray:
            ok = text();
            break;
        case Bool:
            ok = skip(1);
            break;
        case Char:
            ok = skip(2);
            break;
        case Int:
        case UInt:
            ok = skip(4);
            break;
        case LongLong:
        case ULongLong:
        case Double:
            ok = skip(8);
            break;
        case StringList: {
            quint32 count = 0;
            ok = u32(&count);
            for (quint32 i = 0; ok && i < count; ++i)
                ok = text();
            break;
        }
        case Map:
        case List:
        case Hash: {
            quint32 count = 0;
            ok = u32(&count);
            // Depth is counted when a container opens, even an empty one: a List inside a List
            // gives 1, then 2.
            deepest = qMax(deepest, int(stack.size()) + 1);
            // Stopping here is why the result is at most limit + 1.
            if (deepest > limit)
                return deepest;
            // An empty container pushes nothing and counts as one finished element of its parent.
            if (ok && count > 0) {
                stack.push_back({count, type != List});
                opened = true;
            }
            break;
        }
        default: // a type not walked here: judged as far as it came
            return deepest;
        }
        if (!ok)
            break;
        // A container just opened: its first element is read next, and its parent's count is not
        // yet decremented.
        if (opened)
            continue;
        // one element done, and every container it completes
        while (!stack.empty() && --stack.back().left == 0)
            stack.pop_back();
        // The top-level variant is complete; any bytes after it are left unread.
        if (stack.empty())
            break;
    }
    return deepest;
}

QStringList SettingsFileCheck::run(const QString &path)
{
    QStringList notes;
    const QFileInfo info(path);
    // a link is never rewritten: that would write whatever it points to
    if (info.isSymLink() || !info.isFile())
        return notes;
    // Refused content goes here, and an earlier file of that name is replaced.
    const QString aside = path + QStringLiteral(".refused");
    if (info.size() > MaxFileSize) {
        // QFile::rename does not overwrite, so any earlier aside file is removed first.
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        notes << QStringLiteral("settings file %1 is %2 bytes, more than settings take (%3): %4")
                     .arg(path)
                     .arg(info.size())
                     .arg(MaxFileSize)
                     .arg(moved ? QStringLiteral("set aside as %1, the defaults apply").arg(aside)
                                : QStringLiteral("it could not be set aside"));
        qCWarning(lcStorage).noquote() << notes.constFirst();
        return notes;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notes; // Qt cannot read it either: its defaults apply
    const QByteArray text = file.readAll();
    file.close();
    // Without any stored variant nothing can nest, so the file is left as it is.
    if (!text.contains(VariantTag))
        return notes;

    // A '\r' before each '\n' stays on its line, and join() puts the lines back as they were.
    QList<QByteArray> lines = text.split('\n');
    QByteArray refused;
    QByteArray section;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            section = trimmed.mid(1, trimmed.indexOf(']') - 1);
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq < 0 || !line.contains(VariantTag))
            continue;
        // Only the text after the first '=' is judged.
        if (deepestIn(line.mid(eq + 1)) <= MaxNesting)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        notes << QStringLiteral("settings value %1/%2 nests deeper than %3 levels: its default "
                                "applies (the value is kept in %4)")
                     .arg(QString::fromUtf8(section), QString::fromUtf8(key))
                     .arg(MaxNesting)
                     .arg(aside);
        // The section header is repeated for every refused line, so the aside file reads as INI.
        refused += '[' + section + "]\n" + line + '\n';
        // The line stays as an empty line; squeeze() frees the memory a deep value held.
        lines[i].clear();
        lines[i].squeeze();
    }
    // Nothing was refused, so neither file is written.
    if (notes.isEmpty())
        return notes;
    QString why;
    // The aside copy is written first; if that fails, the settings file is not rewritten.
    if (FileSaver::save(aside, refused, &why) == FileSaver::Result::Failed ||
        FileSaver::save(path, lines.join('\n'), &why) == FileSaver::Result::Failed) {
        // not taken out: set the whole file aside rather than crash on it
        QFile::remove(aside);
        // Once it is renamed, the settings file is absent and QSettings starts from its defaults.
        const bool moved = QFile::rename(path, aside);
        notes << QStringLiteral("settings file %1 not rewritten (%2): %3")
                     .arg(path, why,
                          moved ? QStringLiteral("set aside whole, the defaults apply")
                                : QStringLiteral("it could not be set aside"));
    }
    for (const QString &n : notes)
        qCWarning(lcStorage).noquote() << n;
    return notes;
}
