/*
 * Builds fault descriptions in three ways: from named factories, from the text form parsed by
 * parse(), and back into text by toString(). The request-fault factories start from noAnswer() and
 * overwrite the kind and their own fields. Unplug and replug start from a default object, and swap
 * starts from a replug. The kNames table ties each Kind to its text name for both parsing and
 * printing.
 */
#include "simfault.h"

#include "drivercommand.h"
#include "driverprofile.h"
#include "simrequest.h"

#include <QStringList>

namespace
{
// The order must follow the Kind enum: kindName() indexes by int(kind) and parse() maps index k
// back to Kind(k) up to Swap.
const char *const kNames[] = {"no-answer", "late", "nack",   "wrong-crc", "noise",
                              "split",     "keep", "unplug", "replug",    "swap"};

// Fails on non-numbers and on values below `min`, leaving *out untouched, so a failed key keeps
// the fault's earlier value.
bool toCount(const QString &text, int min, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min)
        return false;
    *out = v;
    return true;
}
} // namespace

// Kind, command and count are set here; the other request factories copy this object and change
// only what differs.
SimFault SimFault::noAnswer(quint8 command, int count)
{
    SimFault f;
    f.kind = NoAnswer;
    f.command = command;
    f.count = count;
    return f;
}

SimFault SimFault::late(int delayMs, quint8 command, int count)
{
    SimFault f = noAnswer(command, count);
    f.kind = LateAnswer;
    f.delayMs = delayMs;
    return f;
}

SimFault SimFault::nack(quint8 command, int count)
{
    SimFault f = noAnswer(command, count);
    f.kind = Nack;
    return f;
}

SimFault SimFault::wrongCrc(quint8 command, int count)
{
    SimFault f = noAnswer(command, count);
    f.kind = WrongCrc;
    return f;
}

SimFault SimFault::noiseBefore(const QByteArray &noise, quint8 command, int count)
{
    SimFault f = noAnswer(command, count);
    f.kind = Noise;
    f.noise = noise;
    return f;
}

SimFault SimFault::split(int chunkSize, int gapMs, quint8 command, int count)
{
    SimFault f = noAnswer(command, count);
    f.kind = Split;
    f.chunkSize = chunkSize;
    f.delayMs = gapMs;
    return f;
}

// Command 0 makes the keep fault match writes of any command.
SimFault SimFault::keep(const QString &field, int count)
{
    SimFault f = noAnswer(0, count);
    f.kind = KeepValue;
    f.field = field;
    return f;
}

// Not built from noAnswer(), so command, count and skip stay at their defaults.
SimFault SimFault::unplug(int atMs)
{
    SimFault f;
    f.kind = Unplug;
    f.atMs = atMs;
    return f;
}

SimFault SimFault::replug(const QString &driverFile, int atMs)
{
    SimFault f;
    f.kind = Replug;
    f.driverFile = driverFile;
    f.atMs = atMs;
    return f;
}

SimFault SimFault::swap(int gapMs, const QString &driverFile, int atMs)
{
    SimFault f = replug(driverFile, atMs);
    f.kind = Swap;
    f.delayMs = gapMs;
    return f;
}

QByteArray SimFault::defaultNoise()
{
    return QByteArray::fromHex("00ff13a55a37c3");
}

QString SimFault::kindName(Kind kind)
{
    return QLatin1String(kNames[int(kind)]);
}

// Numbers are read in decimal only, so "0x21" is not taken as a number; it is looked up as a name
// and fails unless the table has it. "256" and "-1" are refused.
bool SimFault::commandFromText(const QString &text, quint8 *code)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok) {
        if (n < 0 || n > 255)
            return false;
        *code = quint8(n);
        return true;
    }
    int count = 0;
    const DriverCommand::Entry *table = DriverCommand::table(&count);
    for (int i = 0; i < count; ++i) {
        if (text.compare(QLatin1String(table[i].name), Qt::CaseInsensitive) == 0) {
            *code = table[i].code;
            return true;
        }
    }
    return false;
}

bool SimFault::parse(const QString &text, SimFault *out, QString *error)
{
    QString localError;
    // Error text goes to a local string when the caller passes null, so the code below can assign
    // it unconditionally.
    QString &err = error ? *error : localError;
    const QString trimmed = text.trimmed();
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    const QString name = (colon >= 0 ? trimmed.left(colon) : trimmed).toLower();
    SimFault f;
    bool known = false;
    for (int k = 0; k <= int(Swap); ++k) {
        if (name == QLatin1String(kNames[k])) {
            f.kind = Kind(k);
            known = true;
        }
    }
    if (!known) {
        err = QStringLiteral("unknown fault \"%1\"").arg(name);
        return false;
    }
    // Defaults are set before the keys are read, so a key such as ms= can override them.
    if (f.kind == LateAnswer)
        f.delayMs = DefaultLateMs;
    if (f.kind == Split)
        f.delayMs = DefaultChunkGapMs;
    if (f.kind == Noise)
        f.noise = defaultNoise();
    if (f.kind == Swap)
        f.delayMs = DefaultSwapMs;

    // An empty pair, e.g. from a trailing comma, yields key "" and is refused as a key the fault
    // does not take.
    const QStringList pairs =
        colon >= 0 ? trimmed.mid(colon + 1).split(QLatin1Char(',')) : QStringList();
    for (const QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString key = (eq >= 0 ? pair.left(eq) : pair).trimmed().toLower();
        const QString value = eq >= 0 ? pair.mid(eq + 1).trimmed() : QString();
        bool ok = true;
        // cmd, count and skip are refused for unplug, replug and swap, since those are not request
        // faults.
        const bool request = f.isRequestFault();
        if (key == QLatin1String("cmd") && request)
            ok = commandFromText(value, &f.command);
        else if (key == QLatin1String("count") && request)
            ok = toCount(value, 0, &f.count);
        else if (key == QLatin1String("skip") && request)
            ok = toCount(value, 0, &f.skip);
        else if (key == QLatin1String("at"))
            ok = toCount(value, 0, &f.atMs);
        else if (key == QLatin1String("ms") &&
                 (f.kind == LateAnswer || f.kind == Split || f.kind == Swap))
            ok = toCount(value, 0, &f.delayMs);
        else if (key == QLatin1String("size") && f.kind == Split)
            ok = toCount(value, 1, &f.chunkSize);
        else if (key == QLatin1String("bytes") && f.kind == Noise) {
            f.noise = QByteArray::fromHex(value.toLatin1());
            // The size check refuses odd or non-hex text, e.g. "abc" decodes to two bytes, and 2*2
            // != 3.
            ok = !f.noise.isEmpty() && f.noise.size() * 2 == value.size();
        } else if (key == QLatin1String("field") && f.kind == KeepValue) {
            f.field = value;
            // The value is stored even when the field is unknown, but parsing then fails and *out
            // is not written.
            ok = DriverProfile::isKnownField(value);
        } else if (key == QLatin1String("driver") && (f.kind == Replug || f.kind == Swap)) {
            f.driverFile = value;
            ok = !value.isEmpty();
        } else {
            err = QStringLiteral("\"%1\" does not take \"%2\"").arg(name, key);
            return false;
        }
        if (!ok) {
            err = QStringLiteral("bad value \"%1\" for \"%2\"").arg(value, key);
            return false;
        }
    }
    // Keep has no default field, so a spec without field= is refused here.
    if (f.kind == KeepValue && f.field.isEmpty()) {
        err = QStringLiteral("keep needs field=NAME");
        return false;
    }
    *out = f;
    return true;
}

// Writes only keys that differ from zero, or that belong to the kind, so a bare "nack" prints as
// "nack". The command is printed by name through SimRequest rather than as a number.
QString SimFault::toString() const
{
    QStringList keys;
    if (isRequestFault()) {
        // Command 0 means any command, so it is left out rather than printed as a name.
        if (command)
            keys << QStringLiteral("cmd=") + SimRequest::commandName(command);
        if (count)
            keys << QStringLiteral("count=%1").arg(count);
        if (skip)
            keys << QStringLiteral("skip=%1").arg(skip);
    }
    // ms is always printed for these kinds, even when it equals the default.
    if (kind == LateAnswer || kind == Split || kind == Swap)
        keys << QStringLiteral("ms=%1").arg(delayMs);
    if (kind == Split)
        keys << QStringLiteral("size=%1").arg(chunkSize);
    if (kind == Noise)
        keys << QStringLiteral("bytes=") + QString::fromLatin1(noise.toHex());
    if (kind == KeepValue)
        keys << QStringLiteral("field=") + field;
    if ((kind == Replug || kind == Swap) && !driverFile.isEmpty())
        keys << QStringLiteral("driver=") + driverFile;
    if (atMs)
        keys << QStringLiteral("at=%1").arg(atMs);
    QString text = kindName(kind);
    if (!keys.isEmpty())
        text += QLatin1Char(':') + keys.join(QLatin1Char(','));
    return text;
}
