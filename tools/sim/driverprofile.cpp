/*
 * Describes a simulated driver: identity text, fault and run counters, and five parameter groups
 * of 16-bit fields, loaded from and written to JSON. Field values live in the group structs and
 * are reached through each group's encoded bytes: setFieldValue writes the word at index*2, high
 * byte first, and decodes the bytes back. One field name can sit in several groups (range,
 * xferAnalogOutputMin). A bare name addresses every group that has it, "group.field" addresses
 * one, and shareCopiesOf spreads one group's values to the others when copies are shared. fromJson
 * starts from defaultProfile and overrides only the keys given.
 */
#include "driverprofile.h"

#include "crc16.h"
#include "drivercommand.h"
#include "simrequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>

namespace
{

// The order of `fields` is the order of 16-bit words in the group's bytes. writeCommand ties a
// driver write command to the group.
struct GroupDef {
    const char *name;
    QStringList fields;
    quint8 writeCommand;
};

const QVector<GroupDef> &groups()
{
    // The static table is built once, on first call; the pointers that groupDef and resolve hand
    // out point into it and stay valid.
    static const QVector<GroupDef> defs = {
        {"voltage",
         {"lowmaxVolt", "oprVolt", "himaxVolt", "openCktVolt", "range"},
         DriverCommand::WRITEVOLT},
        {"current", {"lowmaxCurr", "oprCurr", "himaxCurr", "range"}, DriverCommand::WRITECURRENT},
        {"softStart",
         {"softStartCurr", "softStartVolt", "rstDlyCurr", "rstDlyVolt", "offsCurr", "offsVolt",
          "thermalStbyDly", "dimmerStbyDly", "range", "dimSlewRate", "xferAnalogOutputMin"},
         DriverCommand::WRITESOFTSTART},
        {"ntc", {"ntcRel", "ntcTop", "ntcBot", "ntcMin", "ntcFunc"}, DriverCommand::WRITENTC},
        {"transfer",
         {"xferAnalogFunctionNum", "xferTriacFunctionNum", "xferAnalogOutputMin",
          "xferTriacOutputMin", "xferAnalogSetpointMin", "xferTriacSetpointMin",
          "xferAnalogSetpointMax", "xferTriacSetpointMax", "xferAnalogShutdownOff",
          "xferTriacShutdownOff", "xferAnalogShutdownOn", "xferTriacShutdownOn"},
         DriverCommand::WRITEXFER},
    };
    return defs;
}

const GroupDef *groupDef(const QString &name)
{
    for (const GroupDef &g : groups())
        if (name == QLatin1String(g.name))
            return &g;
    return nullptr;
}

bool isSignedField(const QString &field)
{
    // Only these two fields are signed (-32768 to 32767); every other field is 0 to 65535.
    return field == QLatin1String("offsCurr") || field == QLatin1String("offsVolt");
}

// (group, index) pairs a field name stands for.
QVector<QPair<const GroupDef *, int>> resolve(const QString &name)
{
    // For example, "range" gives (voltage, 4), (current, 3) and (softStart, 8), while
    // "current.range" gives only (current, 3). "xferAnalogOutputMin" gives (softStart, 10) and
    // (transfer, 2). An unknown field or group gives an empty list.
    QVector<QPair<const GroupDef *, int>> out;
    const int dot = name.indexOf(QLatin1Char('.'));
    // Without a dot the group name stays empty, and every group is searched.
    const QString groupName = dot >= 0 ? name.left(dot) : QString();
    const QString field = dot >= 0 ? name.mid(dot + 1) : name;
    for (const GroupDef &g : groups()) {
        if (!groupName.isEmpty() && groupName != QLatin1String(g.name))
            continue;
        const int idx = g.fields.indexOf(field);
        if (idx >= 0)
            out.append(qMakePair(&g, idx));
    }
    return out;
}

bool readInteger(const QJsonValue &v, double min, double max, qint64 *out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // JSON numbers are doubles, so fractions and out-of-range values are refused here. For the
    // range 0 to 65535, both 1.5 and 70000 fail.
    if (d != std::floor(d) || d < min || d > max)
        return false;
    *out = qint64(d);
    return true;
}

bool readText(const QJsonObject &o, const char *key, QString *out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent key leaves *out as it was, so the value set before the call stands; readBool does
    // the same.
    if (v.isUndefined())
        return true;
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
        return false;
    }
    *out = v.toString();
    return true;
}

bool readBool(const QJsonObject &o, const char *key, bool *out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isBool()) {
        *error = QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key));
        return false;
    }
    *out = v.toBool();
    return true;
}

bool commandFromJson(const QJsonValue &v, quint8 *out)
{
    // A number must be a whole 0 to 255 and is never looked up by name. Any other value is
    // compared with the names in DriverCommand's table.
    if (v.isDouble()) {
        qint64 n = 0;
        if (!readInteger(v, 0, 255, &n))
            return false;
        *out = quint8(n);
        return true;
    }
    int count = 0;
    const DriverCommand::Entry *table = DriverCommand::table(&count);
    for (int i = 0; i < count; ++i) {
        if (v.toString() == QLatin1String(table[i].name)) {
            *out = table[i].code;
            return true;
        }
    }
    return false;
}

QByteArray textField(const QString &text, bool terminator)
{
    // fromJson has already refused text outside Latin-1, so this conversion loses nothing for
    // loaded profiles.
    QByteArray out = text.toLatin1();
    if (terminator)
        out.append('\0');
    return out;
}

} // namespace

DriverProfile DriverProfile::defaultProfile()
{
    DriverProfile p;
    p.name = QStringLiteral("default MV5 NTC driver");
    p.firmware = QStringLiteral("MV5_NTC_2.1.0");
    p.barcode = QStringLiteral("VQWB82405A00417");
    p.model = QStringLiteral("VQD50W-1200-42");
    // Called after firmware is set, because crc, checksumAware and checksum are derived from it.
    p.applyFamilyDefaults();
    p.faults = {12, 4};
    p.powerFail = 3;
    p.runTime = 4321;
    p.voltage = {42, 42, 42, 48, 1};
    p.current = {1200, 1050, 1200, 1};
    p.softStart = {30, 0, 50, 0, 0, 0, 5000, 30, 1, 500, 100};
    p.ntc = {10000, 4700, 2200, 20, 1};
    p.transfer = {3, 65535, 100, 100, 1500, 1500, 9000, 9000, 600, 0, 800, 0};
    return p;
}

bool DriverProfile::familyAppendsChecksum(const QString &firmware)
{
    // For example, "MV5_NTC_2.1.0" has no "CRC", does not start with MV1 and has '_' at index 3,
    // so it gives true. "MV5HP_TRIAC" has '_' at index 5 and gives false. Firmware with no '_' has
    // indexOf -1, which is at most 3, so it gives true.
    if (firmware.contains(QLatin1String("CRC")))
        return true;
    if (firmware.left(3) == QLatin1String("MV1"))
        return false;
    return firmware.indexOf(QLatin1Char('_')) <= 3;
}

QString DriverProfile::defaultChecksum(const QString &firmware)
{
    // The low byte of the CRC-16 of the firmware text, written as two upper-case hex digits with a
    // leading zero: 0x0a gives "0A".
    const quint16 c = Crc16::compute(firmware.toLatin1());
    return QStringLiteral("%1").arg(c & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

void DriverProfile::applyFamilyDefaults()
{
    // checksumAware follows crc by default; fromJson may set either one on its own afterwards.
    crc = familyAppendsChecksum(firmware);
    checksumAware = crc;
    checksum = defaultChecksum(firmware);
}

QStringList DriverProfile::groupNames()
{
    QStringList out;
    for (const GroupDef &g : groups())
        out << QLatin1String(g.name);
    return out;
}

QStringList DriverProfile::fieldNames(const QString &group)
{
    const GroupDef *g = groupDef(group);
    return g ? g->fields : QStringList();
}

bool DriverProfile::isKnownField(const QString &name)
{
    // "model" counts as known although no group holds it, so fieldValue and setFieldValue still
    // return false for it.
    return name == QLatin1String("model") || !resolve(name).isEmpty();
}

bool DriverProfile::fieldValue(const QString &name, int *value) const
{
    const auto refs = resolve(name);
    if (refs.isEmpty())
        return false;
    // Only the first matching group is read. With separate copies the other groups that hold the
    // field may hold a different value.
    const QByteArray bytes = groupBytes(QLatin1String(refs.first().first->name));
    const quint16 raw = GroupPayloads::readU16(bytes, refs.first().second * 2);
    *value = isSignedField(refs.first().first->fields.at(refs.first().second)) ? int(qint16(raw))
                                                                               : int(raw);
    return true;
}

bool DriverProfile::setFieldValue(const QString &name, int value)
{
    const auto refs = resolve(name);
    if (refs.isEmpty())
        return false;
    // Every target is range-checked before any is written, so a refused value leaves all groups
    // unchanged.
    for (const auto &ref : refs) {
        const bool isSigned = isSignedField(ref.first->fields.at(ref.second));
        if (isSigned ? (value < -32768 || value > 32767) : (value < 0 || value > 65535))
            return false;
    }
    for (const auto &ref : refs) {
        const QString group = QLatin1String(ref.first->name);
        QByteArray bytes = groupBytes(group);
        // High byte first; the shifts store -1 as FF FF.
        bytes[ref.second * 2] = char((value >> 8) & 0xFF);
        bytes[ref.second * 2 + 1] = char(value & 0xFF);
        // The edited bytes are decoded back into the group struct; the size always matches, so the
        // result is not checked.
        setGroupBytes(group, bytes);
    }
    return true;
}

QByteArray DriverProfile::groupBytes(const QString &group) const
{
    if (group == QLatin1String("voltage"))
        return SimGroups::encode(voltage);
    if (group == QLatin1String("current"))
        return SimGroups::encode(current);
    if (group == QLatin1String("softStart"))
        return SimGroups::encode(softStart);
    if (group == QLatin1String("ntc"))
        return SimGroups::encode(ntc);
    if (group == QLatin1String("transfer"))
        return SimGroups::encode(transfer);
    // An unknown group name gives empty bytes.
    return QByteArray();
}

bool DriverProfile::setGroupBytes(const QString &group, const QByteArray &bytes)
{
    const GroupDef *g = groupDef(group);
    // Each field takes two bytes, so voltage, with 5 fields, needs exactly 10. Once groupDef has
    // accepted the name, the last case can only be "transfer".
    if (!g || bytes.size() != g->fields.size() * 2)
        return false;
    if (group == QLatin1String("voltage"))
        return SimGroups::decode(bytes, &voltage);
    if (group == QLatin1String("current"))
        return SimGroups::decode(bytes, &current);
    if (group == QLatin1String("softStart"))
        return SimGroups::decode(bytes, &softStart);
    if (group == QLatin1String("ntc"))
        return SimGroups::decode(bytes, &ntc);
    return SimGroups::decode(bytes, &transfer);
}

// Does something only with shared copies. Each field of `group` that another group also holds is
// read from `group` and written back by its bare name, to every group that has it. For example,
// softStart's range reaches voltage and current.
void DriverProfile::shareCopiesOf(const QString &group)
{
    const GroupDef *g = groupDef(group);
    if (copies != Copies::Shared || !g)
        return;
    for (const QString &field : g->fields) {
        // resolve on the bare name counts every group that has the field; fewer than two means
        // only this group holds it.
        if (resolve(field).size() < 2)
            continue; // no other group carries it
        int value = 0;
        // The qualified name makes the value come from this group, not from the first group that
        // matches.
        fieldValue(group + QLatin1Char('.') + field, &value);
        setFieldValue(field, value);
    }
}

QString DriverProfile::copiesName(Copies c)
{
    return c == Copies::Shared ? QStringLiteral("shared") : QStringLiteral("separate");
}

bool DriverProfile::copiesFromName(const QString &name, Copies *out)
{
    // A name other than "separate" or "shared" returns false and leaves *out untouched.
    for (Copies c : {Copies::Separate, Copies::Shared}) {
        if (name == copiesName(c)) {
            *out = c;
            return true;
        }
    }
    return false;
}

// Empty when no group uses `cmd` as its write command.
QString DriverProfile::groupOfCommand(quint8 cmd)
{
    for (const GroupDef &g : groups())
        if (g.writeCommand == cmd)
            return QLatin1String(g.name);
    return QString();
}

QByteArray DriverProfile::firmwareField() const
{
    QString text = firmware;
    // With checksumAware set, the two checksum characters follow the firmware text in the same
    // field.
    if (checksumAware)
        text += checksum;
    return textField(text, terminator);
}

QByteArray DriverProfile::barcodeField() const
{
    return textField(barcode, terminator);
}

QByteArray DriverProfile::modelNumberField() const
{
    QByteArray out = model.toLatin1();
    // The model is padded with NULs up to modelFieldLength, and a padded field gets no extra
    // terminator. "VQD50W-1200-42" is 14 characters, so a length of 16 adds two NULs. A model as
    // long as the field or longer is kept whole and gets the terminator only if one is set.
    if (modelFieldLength > out.size())
        return out.append(QByteArray(modelFieldLength - out.size(), '\0'));
    if (terminator)
        out.append('\0');
    return out;
}

QString DriverProfile::identity() const
{
    return firmware + QLatin1Char(' ') + barcode + QLatin1Char(' ') + model;
}

bool DriverProfile::fromJson(const QJsonObject &json, DriverProfile *out, QString *error)
{
    QString localError;
    // A null `error` is allowed; the local string takes the messages.
    QString &err = error ? *error : localError;
    // Any top-level key outside this set fails the whole load.
    static const QSet<QString> known = {
        "name",          "firmware",   "checksum",         "crc",
        "checksumAware", "terminator", "modelFieldLength", "barcode",
        "model",         "counters",   "voltage",          "current",
        "softStart",     "ntc",        "transfer",         "unsupported",
        "copies"};
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!known.contains(it.key())) {
            err = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
    }

    // Every value not given in the JSON keeps its default; the name is cleared so a profile
    // without a name does not take the default one.
    DriverProfile p = defaultProfile();
    p.name.clear();
    if (!readText(json, "name", &p.name, &err) || !readText(json, "firmware", &p.firmware, &err) ||
        !readText(json, "barcode", &p.barcode, &err) || !readText(json, "model", &p.model, &err))
        return false;
    // Derived again from the JSON's firmware; explicit crc, checksumAware and checksum keys then
    // override the result.
    p.applyFamilyDefaults();
    const bool crcGiven = json.contains(QLatin1String("crc"));
    if (!readBool(json, "crc", &p.crc, &err))
        return false;
    // A given crc resets checksumAware to crc, or to true when the family appends a checksum; a
    // given checksumAware read next wins over both. For example, MV1 firmware with "crc": false
    // gives checksumAware false.
    if (crcGiven)
        p.checksumAware = p.crc || familyAppendsChecksum(p.firmware);
    if (!readBool(json, "checksumAware", &p.checksumAware, &err) ||
        !readBool(json, "terminator", &p.terminator, &err) ||
        !readText(json, "checksum", &p.checksum, &err))
        return false;
    // The check also covers the derived checksum, which always has two characters.
    if (p.checksum.size() != 2) {
        err = QStringLiteral("\"checksum\" must be two characters");
        return false;
    }
    for (const QString &text : {p.firmware, p.barcode, p.model, p.checksum}) {
        // A round trip through Latin-1 changes any character outside it, and that text is refused.
        if (QString::fromLatin1(text.toLatin1()) != text) {
            err = QStringLiteral("\"%1\" is not 8-bit text").arg(text);
            return false;
        }
    }
    if (json.contains(QLatin1String("modelFieldLength"))) {
        qint64 n = 0;
        if (!readInteger(json.value(QLatin1String("modelFieldLength")), 0, 64, &n)) {
            err = QStringLiteral("\"modelFieldLength\" must be 0 to 64");
            return false;
        }
        p.modelFieldLength = int(n);
    }

    const QJsonValue counters = json.value(QLatin1String("counters"));
    if (!counters.isUndefined()) {
        if (!counters.isObject()) {
            err = QStringLiteral("\"counters\" must be an object");
            return false;
        }
        const QJsonObject c = counters.toObject();
        for (auto it = c.begin(); it != c.end(); ++it) {
            qint64 n = 0;
            const bool isRunTime = it.key() == QLatin1String("runTime");
            // runTime is 32-bit, so it is allowed up to 4294967295; every other counter is allowed
            // up to 65535.
            if (!readInteger(it.value(), 0, isRunTime ? 4294967295.0 : 65535.0, &n)) {
                err = QStringLiteral("counter \"%1\" out of range").arg(it.key());
                return false;
            }
            if (it.key() == QLatin1String("thermalFault"))
                p.faults.thermalFault = quint16(n);
            else if (it.key() == QLatin1String("transientFault"))
                p.faults.transientFault = quint16(n);
            else if (it.key() == QLatin1String("powerFail"))
                p.powerFail = quint16(n);
            else if (isRunTime)
                p.runTime = quint32(n);
            else {
                err = QStringLiteral("unknown counter \"%1\"").arg(it.key());
                return false;
            }
        }
    }

    // Each value is written by its qualified name, so a field given in two groups keeps each
    // group's own value.
    for (const GroupDef &g : groups()) {
        const QJsonValue v = json.value(QLatin1String(g.name));
        if (v.isUndefined())
            continue;
        if (!v.isObject()) {
            err = QStringLiteral("\"%1\" must be an object").arg(QLatin1String(g.name));
            return false;
        }
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!g.fields.contains(it.key())) {
                err =
                    QStringLiteral("unknown field \"%1.%2\"").arg(QLatin1String(g.name), it.key());
                return false;
            }
            const bool isSigned = isSignedField(it.key());
            qint64 n = 0;
            if (!readInteger(it.value(), isSigned ? -32768 : 0, isSigned ? 32767 : 65535, &n)) {
                err = QStringLiteral("field \"%1.%2\" out of range")
                          .arg(QLatin1String(g.name), it.key());
                return false;
            }
            // The range was checked above, so the result is not checked here.
            p.setFieldValue(QLatin1String(g.name) + QLatin1Char('.') + it.key(), int(n));
        }
    }

    const QJsonValue unsupported = json.value(QLatin1String("unsupported"));
    if (!unsupported.isUndefined()) {
        if (!unsupported.isArray()) {
            err = QStringLiteral("\"unsupported\" must be a list of commands");
            return false;
        }
        for (const QJsonValue &v : unsupported.toArray()) {
            quint8 code = 0;
            if (!commandFromJson(v, &code)) {
                err = QStringLiteral("unknown command in \"unsupported\"");
                return false;
            }
            // Codes are appended in order; duplicates are kept.
            p.unsupported.append(code);
        }
    }

    // Starts from the current copies value, so an absent "copies" key keeps it.
    QString copies = copiesName(p.copies);
    if (!readText(json, "copies", &copies, &err))
        return false;
    if (!copiesFromName(copies, &p.copies)) {
        err = QStringLiteral("\"copies\" must be \"separate\" or \"shared\"");
        return false;
    }

    *out = p;
    return true;
}

bool DriverProfile::load(const QString &path, DriverProfile *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A valid document that is not an object, such as an array, gets "not an object"; a failed
    // parse gets the parser's message.
    if (!doc.isObject()) {
        if (error)
            *error =
                path + QStringLiteral(": ") +
                (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not an object"));
        return false;
    }
    QString why;
    // fromJson writes *out only on success, so a failed load leaves it as it was.
    if (!fromJson(doc.object(), out, &why)) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

QJsonObject DriverProfile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("firmware"), firmware);
    o.insert(QStringLiteral("checksum"), checksum);
    o.insert(QStringLiteral("crc"), crc);
    o.insert(QStringLiteral("checksumAware"), checksumAware);
    o.insert(QStringLiteral("terminator"), terminator);
    o.insert(QStringLiteral("modelFieldLength"), modelFieldLength);
    o.insert(QStringLiteral("barcode"), barcode);
    o.insert(QStringLiteral("model"), model);
    QJsonObject counters;
    counters.insert(QStringLiteral("thermalFault"), faults.thermalFault);
    counters.insert(QStringLiteral("transientFault"), faults.transientFault);
    counters.insert(QStringLiteral("powerFail"), powerFail);
    // Stored as a double, which holds any 32-bit value exactly.
    counters.insert(QStringLiteral("runTime"), double(runTime));
    o.insert(QStringLiteral("counters"), counters);
    // Every group is written with all its fields, each read from its own group, so fromJson reads
    // the output back with separate copies intact.
    for (const GroupDef &g : groups()) {
        QJsonObject group;
        for (const QString &f : g.fields) {
            int v = 0;
            fieldValue(QLatin1String(g.name) + QLatin1Char('.') + f, &v);
            group.insert(f, v);
        }
        o.insert(QLatin1String(g.name), group);
    }
    QJsonArray unsupportedList;
    for (quint8 code : unsupported) {
        // Known codes are written by name and others as numbers; commandFromJson accepts both
        // forms.
        if (DriverCommand::find(code))
            unsupportedList.append(SimRequest::commandName(code));
        else
            unsupportedList.append(int(code));
    }
    o.insert(QStringLiteral("unsupported"), unsupportedList);
    o.insert(QStringLiteral("copies"), copiesName(copies));
    return o;
}
