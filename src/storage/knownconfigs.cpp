/*
 * Holds the known driver configurations, grouped by model name, as loaded from
 * ConfigurationList.json in the working directory, and writes them back. The constructor loads
 * that file. New configurations go into each model's pending list, with a hash index for duplicate
 * checks, and settle moves them in front of the held array, newest first, whenever a list is read
 * out. Before a save, a size-and-time stamp shows whether the file is still the one last read or
 * written; if not, it is reparsed and merged three ways, or left alone if it does not parse. A
 * loaded remote list is shown in place of the local one and is never written.
 */
#include "knownconfigs.h"

#include "configfile.h"
#include "configtext.h"
#include "filesaver.h"
#include "logcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>

namespace
{

const QString kListName = QStringLiteral("ConfigurationList.json");

// Skips the four JSON whitespace characters only.
int skipSpace(const QByteArray &t, int i)
{
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
    return i;
}

// The index just past the string that opens at `i` (a quote).
int skipString(const QByteArray &t, int i)
{
    // A backslash skips the character after it, so an escaped quote does not end the string; an
    // unterminated string runs to the end of the text.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return int(t.size());
}

// The index just past the value that starts at `i`.
int skipValue(const QByteArray &t, int i)
{
    // For a scalar, the scan stops at the comma or closing bracket that ends it and returns that
    // index. For an array or object, it returns the index just past the bracket that brings the
    // depth back to zero.
    int depth = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            // Minus one because the loop's ++i then lands on the character after the closing
            // quote.
            i = skipString(t, i) - 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return int(t.size());
}

// The members of a top-level object as they stand in the text, a name that
// appears twice included; the text has already been found to be valid JSON.
QVector<QPair<QString, QByteArray>> topLevelMembers(const QByteArray &t)
{
    QVector<QPair<QString, QByteArray>> members;
    int i = skipSpace(t, 0);
    if (i >= t.size() || t[i] != '{')
        return members;
    i = skipSpace(t, i + 1);
    while (i < t.size() && t[i] == '"') {
        const int keyEnd = skipString(t, i);
        // The raw key text, escapes included, is wrapped in brackets and parsed as a one-element
        // JSON array, so the name is decoded the same way the full parse decoded it.
        const QByteArray keyText = '[' + t.mid(i, keyEnd - i) + ']';
        const QString key = QJsonDocument::fromJson(keyText).array().at(0).toString();
        i = skipSpace(t, keyEnd);
        // Stops the scan rather than misreading the rest of the text.
        if (i >= t.size() || t[i] != ':')
            break;
        const int valueStart = skipSpace(t, i + 1);
        const int valueEnd = skipValue(t, valueStart);
        // The value bytes are kept raw, to be parsed again member by member.
        members.append({key, t.mid(valueStart, valueEnd - valueStart)});
        i = skipSpace(t, valueEnd);
        if (i < t.size() && t[i] == ',')
            i = skipSpace(t, i + 1);
    }
    return members;
}

// The configurations of `a` that `b` does not hold, each copy counted.
QJsonArray without(const QJsonArray &a, const QJsonArray &b)
{
    // A multiset difference that keeps the order of a, where each entry of b cancels at most one
    // equal entry of a. With a = [x, x, y] and b = [x], the result is [x, y].
    QMultiHash<uint, QJsonObject> rest;
    for (const QJsonValue v : b)
        rest.insert(qHash(v.toObject()), v.toObject());
    QJsonArray out;
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        const uint h = qHash(o);
        bool found = false;
        // Only entries under the same hash are compared in full, and the matched entry is erased
        // so it cannot cancel a second copy.
        for (auto f = rest.find(h); f != rest.end() && f.key() == h; ++f) {
            if (f.value() == o) {
                rest.erase(f);
                found = true;
                break;
            }
        }
        if (!found)
            out.append(v);
    }
    return out;
}

} // namespace

KnownConfigs::KnownConfigs()
{
    loadLocalList();
}

QString KnownConfigs::localListPath()
{
    // Resolved against the working directory at each call, so a change of the current directory
    // moves the list.
    return QDir::currentPath() + QLatin1Char('/') + kListName;
}

bool KnownConfigs::loadLocalList()
{
    // Loading the local list always ends the remote view, even when the load fails.
    m_showRemote = false;
    return loadList(localListPath(), Source::Local);
}

bool KnownConfigs::loadRemoteList()
{
    return loadList(m_remotePath, Source::Remote);
}

// Nothing read is adopted until the text parses, so each failure leaves the held list as it was.
bool KnownConfigs::loadList(const QString &path, Source source)
{
    const bool local = source == Source::Local;
    QFileInfo info(path);
    // A missing local file logs nothing and leaves the stored stamp unchanged.
    if (path.isEmpty() || !info.exists()) {
        if (!local)
            qCDebug(lcStorage).noquote() << "file doesn't exist!! line 68 knownconfigs" << path;
        return false;
    }
    // Taken before reading; it becomes the local stamp only once the text has parsed.
    const FileStamp stamp = stampOf(path);
    if (info.size() > MaxFileBytes) {
        qCWarning(lcStorage).noquote()
            << "configuration list" << path << "is too large to read; the list"
            << "stays as it was" << (local ? "and the file is not written over" : "");
        // With the stamp cleared, the next save cannot match it, so mayReplaceLocalList examines
        // the file again and refuses to write over it while it stays too large.
        if (local)
            m_localStamp = FileStamp();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage).noquote()
            << "configuration list" << path << "cannot be read:" << file.errorString()
            << "- the list stays as it was";
        if (local)
            m_localStamp = FileStamp();
        return false;
    }
    const QByteArray text = file.readAll();
    file.close();

    QJsonObject top;
    QString why;
    if (!parseList(text, top, why)) {
        // Whatever the operator had stays, in memory and on disk.
        if (local) {
            m_localStamp = FileStamp();
            // The unparsable text is copied aside, and the cleared stamp keeps saveList from
            // writing over the original.
            const QString copy = keepCopy(path, text);
            qCWarning(lcStorage).noquote()
                << "configuration list" << path << "does not parse (" + why + ");"
                << "it is left as it is and will not be written over;"
                << (copy.isEmpty() ? QStringLiteral("no copy could be made")
                                   : QStringLiteral("a copy is kept at ") + copy);
        } else {
            qCWarning(lcStorage).noquote()
                << "remote configuration list" << path
                << "does not parse (" + why + "); the list stays as it was";
        }
        return false;
    }

    // Kept as read, for either source.
    m_listText = text;
    if (!local) {
        // shown in place of the station's list, never merged into it
        m_remote = top;
        m_showRemote = true;
        return true;
    }
    // Empty models are dropped from the base so it compares equal with heldList, which leaves them
    // out too.
    m_localBase = withoutEmptyModels(top);
    // Each named model is replaced by a fresh entry holding the file's array, which discards its
    // pending additions and duplicate index. Models the file does not name keep their entries.
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        ModelConfigs m;
        m.held = it.value().toArray();
        m_configs.insert(it.key(), m);
    }
    // Models held before and not named here stay held, but are not offered.
    m_models = top.keys();
    // Marked current so models() returns the file's names, empty models included, rather than
    // rebuilding from m_configs.
    m_modelsStale = false;
    m_localStamp = stamp;
    m_unsaved = false;
    return true;
}

// On success, out holds an object whose every value is an array of objects. On failure, out is
// empty and why says what was wrong.
bool KnownConfigs::parseList(const QByteArray &text, QJsonObject &out, QString &why)
{
    out = QJsonObject();
    // An empty file holds nothing that could be lost.
    if (text.trimmed().isEmpty())
        return true;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) {
        why = err.errorString() + QStringLiteral(" at offset ") + QString::number(err.offset);
        return false;
    }
    if (!doc.isObject()) {
        why = QStringLiteral("the top level is not an object");
        return false;
    }
    QJsonObject top = doc.object();
    const QVector<QPair<QString, QByteArray>> members = topLevelMembers(text);
    // The parsed object keeps one value per name, so more members in the text than in the object
    // means some name occurs twice.
    if (members.size() > top.size()) {
        // A model named twice (a hand edit, two lists pasted together): the
        // configurations of every entry are kept, in file order.
        top = QJsonObject();
        for (const auto &m : members) {
            // Each raw value is parsed on its own; a scalar or an object gives no array and fails
            // the whole list.
            const QJsonDocument value = QJsonDocument::fromJson(m.second);
            if (!value.isArray()) {
                why = QStringLiteral("model \"%1\" does not hold an array").arg(m.first.left(80));
                return false;
            }
            // Arrays under the same name are concatenated in file order: {"M":[a],"M":[b]} becomes
            // {"M":[a,b]}.
            QJsonArray arr = top.value(m.first).toArray();
            for (const QJsonValue v : value.array())
                arr.append(v);
            top.insert(m.first, arr);
        }
        qCWarning(lcStorage).noquote()
            << "configuration list names" << members.size() - top.size()
            << "model(s) more than once; the configurations of every entry"
            << "are kept";
    }
    // Also checks lists without duplicate names: each value must be an array, and each element an
    // object.
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        if (!it.value().isArray()) {
            why = QStringLiteral("model \"%1\" does not hold an array").arg(it.key().left(80));
            return false;
        }
        const QJsonArray arr = it.value().toArray();
        for (const QJsonValue v : arr) {
            if (!v.isObject()) {
                why = QStringLiteral("model \"%1\" holds something that is not a configuration")
                          .arg(it.key().left(80));
                return false;
            }
        }
    }
    out = top;
    return true;
}

// Tries "<path>.unreadable", then ".unreadable.1" up to ".unreadable.99". The first free name is
// written, and a name already holding the same bytes is reused. An empty result means all hundred
// names hold other content or the write failed.
QString KnownConfigs::keepCopy(const QString &path, const QByteArray &content)
{
    for (int i = 0; i < 100; ++i) {
        QString copy = path + QStringLiteral(".unreadable");
        if (i > 0)
            copy += QLatin1Char('.') + QString::number(i);
        QFile existing(copy);
        if (!existing.exists())
            return writeFile(copy, content) ? copy : QString();
        // The same text kept before is not kept twice.
        if (existing.size() == content.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == content)
            return copy;
    }
    return QString();
}

// Only an existing file gets valid set and its size and modification time filled in.
KnownConfigs::FileStamp KnownConfigs::stampOf(const QString &path)
{
    FileStamp s;
    QFileInfo info(path);
    if (info.exists()) {
        s.valid = true;
        s.size = info.size();
        s.modified = info.lastModified();
    }
    return s;
}

// Decides whether saveList may write the file. The answer is yes when the file does not exist or
// still carries the stamp last recorded. Otherwise the file is read: a parsable one is merged into
// the held list and adopted as the new base, and anything else is refused, with the reason kept in
// m_saveError.
bool KnownConfigs::mayReplaceLocalList(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (stampOf(path) == m_localStamp)
        return true;
    // Not the file we read or wrote last: look before writing over it.
    QFile file(path);
    QJsonObject theirs;
    QString why;
    // Checked in this order so a directory, a device or an oversized file is never opened or read.
    if (!QFileInfo(path).isFile())
        why = QStringLiteral("not a regular file");
    else if (QFileInfo(path).size() > MaxFileBytes)
        why = QStringLiteral("too large");
    else if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else {
        const QByteArray text = file.readAll();
        file.close();
        if (parseList(text, theirs, why)) {
            // someone else wrote it meanwhile (a restored, mended or edited
            // list): what they changed stays, what was changed here is added
            mergeList(theirs);
            // Taking the new stamp lets the write that follows go ahead and lets the next save
            // match.
            m_localStamp = stampOf(path);
            m_listText = text;
            qCWarning(lcStorage).noquote()
                << "configuration list" << path
                << "changed on disk; its changes and the station's are merged";
            return true;
        }
        why = QStringLiteral("it does not parse: ") + why;
        const QString copy = keepCopy(path, text);
        if (!copy.isEmpty())
            why += QStringLiteral("; a copy is kept at ") + copy;
    }
    m_saveError = why;
    qCWarning(lcStorage).noquote()
        << "configuration list" << path << "is not written over (" + why + ");"
        << "the list is kept in memory only";
    return false;
}

// Settles every model first, so pending additions appear newest first; models left with no
// configuration are omitted.
QJsonObject KnownConfigs::heldList() const
{
    QJsonObject top;
    for (auto it = m_configs.begin(); it != m_configs.end(); ++it) {
        settle(*it);
        if (!it->held.isEmpty())
            top.insert(it.key(), it->held);
    }
    return top;
}

QJsonObject KnownConfigs::withoutEmptyModels(const QJsonObject &top)
{
    QJsonObject out;
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        if (!it.value().toArray().isEmpty())
            out.insert(it.key(), it.value());
    }
    return out;
}

// A worked example for one model: base [a, b], mine [c, a] (c added and b deleted here), theirs
// [a, b, d] (d added on disk). Added here and not yet on disk: [c]. Deleted here: [b]. Theirs
// without it: [a, d]. Result: [c, a, d].
void KnownConfigs::mergeList(const QJsonObject &theirs)
{
    // Three ways: the file as last read or written here (base), the file now
    // (theirs) and the list held here (mine). The file's state wins for what
    // the station did not change; the station's additions and deletions are
    // carried over to it.
    const QJsonObject mine = heldList();
    const QJsonObject base = m_localBase;
    QStringList names = mine.keys() + theirs.keys() + base.keys();
    names.removeDuplicates();
    for (const QString &name : qAsConst(names)) {
        const QJsonArray b = base.value(name).toArray();
        const QJsonArray m = mine.value(name).toArray();
        const QJsonArray t = theirs.value(name).toArray();
        // Subtracting t as well keeps an addition the file already holds from appearing twice.
        QJsonArray result = without(without(m, b), t);       // added here, newest first
        for (const QJsonValue v : without(t, without(b, m))) // less what was deleted here
            result.append(v);
        if (result.isEmpty()) {
            // A model that ends up with nothing is dropped entirely.
            m_configs.remove(name);
        } else {
            ModelConfigs kept;
            kept.held = result;
            // A fresh entry replaces the old one; heldList has already settled it, so no pending
            // additions are lost.
            m_configs.insert(name, kept);
        }
    }
    // The file's state becomes the base for the next comparison.
    m_localBase = withoutEmptyModels(theirs);
    m_modelsStale = true;
}

bool KnownConfigs::writeFile(const QString &path, const QByteArray &text, QString *error)
{
    // An unchanged file counts as success.
    return FileSaver::save(path, text, error) != FileSaver::Result::Failed;
}

QStringList KnownConfigs::models() const
{
    // The remote view lists the remote object's names, not the held models.
    if (m_showRemote)
        return m_remote.keys();
    if (m_modelsStale) {
        // Rebuilt lazily from the held models after an addition, merge or edit has marked the list
        // stale.
        m_models = m_configs.keys();
        m_modelsStale = false;
    }
    return m_models;
}

// A line with the wrong field count becomes an empty object, which addJsonConfig rejects for
// lacking a type, so the result is false.
bool KnownConfigs::addConfig(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(','));
    QJsonObject jo;
    if (parts.size() == ConfigText::KeyCount) {
        const QStringList &keys = ConfigText::keyOrder();
        for (int i = 0; i < ConfigText::KeyCount; ++i)
            jo.insert(keys.at(i), parts.at(i));
    } else {
        qCDebug(lcStorage) << "configuration line with" << parts.size() << "fields instead of"
                           << ConfigText::KeyCount << "not added";
    }
    return addJsonConfig(jo);
}

bool KnownConfigs::addJsonConfig(const QJsonObject &jo)
{
    // The model name comes from the "type" field; without one, nothing is added.
    const QString model = jo.value(QLatin1String("type")).toString();
    if (model.isEmpty())
        return false;
    auto it = m_configs.find(model);
    // A model's first configuration goes straight into held, where no index is needed yet.
    if (it == m_configs.end()) {
        ModelConfigs m;
        m.held.append(jo);
        m_configs.insert(model, m);
    } else {
        ModelConfigs &m = *it;
        // The hash index is built on the first addition to an existing model and covers both held
        // and pending configurations; after that it grows with each addition.
        if (!m.indexed) {
            m.seen.reserve(m.held.size() + m.added.size() + 1);
            for (const QJsonValue v : qAsConst(m.held)) {
                const QJsonObject o = v.toObject();
                m.seen.insert(qHash(o), o);
            }
            for (const QJsonObject &o : qAsConst(m.added))
                m.seen.insert(qHash(o), o);
            m.indexed = true;
        }
        const uint h = qHash(jo);
        // Equal hashes are confirmed by a full comparison, so only an identical configuration is
        // refused and returns false.
        for (auto f = m.seen.constFind(h); f != m.seen.cend() && f.key() == h; ++f) {
            if (f.value() == jo)
                return false;
        }
        // Stays pending until settle moves it to the front of held.
        m.added.append(jo);
        m.seen.insert(h, jo);
    }
    m_modelsStale = true;
    m_unsaved = true;
    return true;
}

// Pending additions go in front, most recent first: added [x, y] with held [h] becomes [y, x, h].
void KnownConfigs::settle(ModelConfigs &m)
{
    if (m.added.isEmpty())
        return;
    QJsonArray arr;
    for (int i = m.added.size() - 1; i >= 0; --i)
        arr.append(m.added.at(i));
    for (const QJsonValue v : qAsConst(m.held))
        arr.append(v);
    m.held = arr;
    m.added.clear();
}

// Replaces a model's configurations as a whole; an empty array deletes the model.
bool KnownConfigs::setModelConfigs(const QJsonArray &arr, const QString &model)
{
    // the remote list is not written from this station
    if (m_showRemote)
        return false;
    // Set before any check, so even an edit that changes nothing marks the list unsaved.
    m_unsaved = true;
    if (arr.isEmpty()) {
        m_configs.remove(model);
        // When the list is stale, models() rebuilds it from the held models, and the removed name
        // disappears then.
        if (!m_modelsStale)
            m_models.removeAll(model);
        return true;
    }
    // Only configurations are kept; an array of nothing else is not an edit.
    ModelConfigs m;
    m.held = arr;
    // Elements that are not objects are dropped. If none remain, the held list stays as it was and
    // true is still returned.
    if (!std::all_of(arr.begin(), arr.end(), [](const QJsonValue &v) { return v.isObject(); })) {
        QJsonArray kept;
        for (const QJsonValue v : arr) {
            if (v.isObject())
                kept.append(v);
        }
        if (kept.isEmpty()) {
            qCWarning(lcStorage) << "configurations of" << model.left(80)
                                 << "not replaced: the new array holds no configuration";
            return true;
        }
        qCWarning(lcStorage) << "configurations of" << model.left(80)
                             << "replaced without the entries that are not configurations";
        m.held = kept;
    }
    // Inserting a fresh entry also drops the model's pending additions and duplicate index.
    m_configs.insert(model, m);
    return true;
}

// The remote view answers from the remote object; otherwise the model's additions are settled
// before its array is returned.
QJsonArray KnownConfigs::configsForModel(const QString &model) const
{
    if (m_showRemote)
        return m_remote.value(model).toArray();
    auto it = m_configs.find(model);
    if (it == m_configs.end())
        return QJsonArray();
    settle(*it);
    return it->held;
}

// Returns false, with m_saveError set, when the file may not be replaced or the write fails. It
// also returns true when nothing needed writing.
bool KnownConfigs::saveList()
{
    const QString path = localListPath();
    m_saveError.clear();
    if (!mayReplaceLocalList(path))
        return false;
    const QJsonObject top = heldList();
    // Nothing changed since the file was read or written: nothing to write,
    // so a full disk at exit can cost nothing.
    const bool fileExists = QFileInfo::exists(path);
    // Nothing is written when the held list equals the base and the file still bears the recorded
    // stamp, or when there is no file and nothing to put in one. So an empty list never creates a
    // file.
    if (top == m_localBase && (fileExists ? stampOf(path) == m_localStamp : top.isEmpty())) {
        m_unsaved = false;
        return true;
    }
    // The whole object is written through FileSaver, which replaces the file whole or leaves it as
    // it was.
    const QByteArray text = QJsonDocument(top).toJson();
    QString why;
    if (!writeFile(path, text, &why)) {
        m_saveError = why;
        qCWarning(lcStorage).noquote()
            << "configuration list" << path << "could not be written (" + why + ");"
            << "the file keeps what it held";
        return false;
    }
    // The written text becomes the base and the stamp, so the next save compares against it.
    m_listText = text;
    m_localBase = top;
    m_localStamp = stampOf(path);
    m_unsaved = false;
    return true;
}

// Returns one flat JSON array of every configuration of every model: from the remote object while
// it is shown, otherwise from the settled held list.
QByteArray KnownConfigs::allConfigsBytes() const
{
    QJsonArray all;
    if (m_showRemote) {
        for (auto it = m_remote.constBegin(); it != m_remote.constEnd(); ++it) {
            for (const QJsonValue v : it.value().toArray())
                all.append(v);
        }
        return QJsonDocument(all).toJson();
    }
    for (auto it = m_configs.begin(); it != m_configs.end(); ++it) {
        settle(*it);
        for (const QJsonValue v : qAsConst(it->held))
            all.append(v);
    }
    return QJsonDocument(all).toJson();
}

QString KnownConfigs::allConfigsJson() const
{
    return QString::fromUtf8(allConfigsBytes());
}

// Returns how many entries were added, or -1 when the file is too large, cannot be opened or holds
// no top-level array. Entries that are not objects, lack a type or repeat a held configuration are
// skipped and not counted.
int KnownConfigs::importJsonFile(const QUrl &url)
{
    QFile file(ConfigFile::localPath(url));
    if (file.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return -1;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (!doc.isArray()) {
        qCDebug(lcStorage).noquote()
            << "import" << file.fileName() << "holds no JSON array:"
            << (err.error != QJsonParseError::NoError ? err.errorString()
                                                      : QStringLiteral("not an array"));
        return -1;
    }
    int added = 0;
    const QJsonArray arr = doc.array();
    for (const QJsonValue v : arr) {
        if (addJsonConfig(v.toObject()))
            ++added;
    }
    return added;
}

QJsonArray KnownConfigs::editModelConfigs(const QString &model, const QJsonArray &arr)
{
    // While the remote list is shown, the edit is refused and the remote configurations are
    // returned unchanged.
    if (!setModelConfigs(arr, model))
        return configsForModel(model);
    // reload only what was saved: after a failed save the file still holds
    // the old list, which would undo the edit and drop unsaved additions
    if (saveList())
        loadLocalList();
    return configsForModel(model);
}

bool KnownConfigs::exportSelConfig(const QJsonObject &jo, const QUrl &filePath, QString *error)
{
    // Wrapped in brackets so the file holds a one-element array, the form importJsonFile reads.
    const QByteArray text = '[' + QJsonDocument(jo).toJson() + ']';
    return writeFile(ConfigFile::localPath(filePath), text, error);
}

bool KnownConfigs::exportConfig(const QUrl &t, QString *error) const
{
    // While the remote list is shown, its configurations are what gets exported.
    return writeFile(ConfigFile::localPath(t), allConfigsBytes(), error);
}

KnownConfigs::ImportKind KnownConfigs::importConfigFile(const QUrl &url, QString *binaryError,
                                                        int *added)
{
    if (added)
        *added = 0;
    QString error;
    QList<ConfigRecord> records;
    // The binary format is tried first; its error is passed back only when the JSON attempt
    // follows.
    if (ConfigFile::readConfigFile(error, url, records))
        return ImportKind::BinaryFile;
    if (binaryError)
        *binaryError = error;
    const int count = importJsonFile(url);
    if (added)
        *added = qMax(count, 0);
    // A -1 from the JSON import gives 0 added and Unreadable; a readable array with nothing new
    // still counts as a JSON file.
    return count >= 0 ? ImportKind::JsonFile : ImportKind::Unreadable;
}
