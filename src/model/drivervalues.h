#pragma once

#include "settinggroup.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

class DriverParameters;
struct WriteValues;

// The driver's 34 programmable values, one row each: how the record and the
// values to write hold it, where it travels, how a stored configuration names
// it, where the production log shows it and which bit the verification gives
// it. Rows are in the order of the verification (and of the log's columns).
namespace DriverValues
{

constexpr int Count = 34;

// How the value travels and compares: 16-bit words, or 32-bit in the record
// (the transfer values, whose low 16 bits travel).
enum class Type { U16, I16, U32 };

// The setting groups that carry the values.
using Group = SettingGroup;
constexpr int GroupCount = SettingGroups::ValueGroups;

// The log's columns before the first value: Date, Time, Barcode, Model, Firmware.
constexpr int FirstCsvColumn = 5;

// How the configuration's text becomes the value.
enum class Conversion {
    Integer,    // decimal integer, 0 for text that is not a number
    Range,      // "High" gives 2, anything else 1
    Millivolts, // volts of control voltage, rounded
    Angle,      // degrees of phase angle, in 55.5556 per degree, rounded
};

// Where a programming run takes the value from.
enum class Origin {
    Setting,     // always the configuration (or the editor)
    Voltage,     // operating and low-range maximum voltage: see configDriver
    Engineering, // the driver's own unless engineering values may be edited
};

struct Value {
    const char *name = nullptr; // the record's property, and the verification's name
    Type type = Type::U16;
    quint32 (*read)(const DriverParameters &) = nullptr;
    void (*store)(DriverParameters &, quint32) = nullptr;
    quint32 (*written)(const WriteValues &) = nullptr;
    void (*setWritten)(WriteValues &, quint32) = nullptr;
    const char *configKey = nullptr;
    Conversion conversion = Conversion::Integer;
    Origin origin = Origin::Setting;
    const char *csvHeader = nullptr;
    // The following three follow from the row's place and its group.
    int csvColumn = 0;            // from 0: Date, Time, Barcode, Model and Firmware come first
    int verifyBit = 0;            // in the 34-bit mismatch mask, "oprCurr" in bit 33
    int writeStep = 0;            // the step of a programming run that writes the value's group
    Group group = Group::Current; // the group whose command writes it in that step
    // Position in each group's payload (indexed by Group), -1 when absent.
    qint8 field[GroupCount] = {-1, -1, -1, -1, -1};
    bool diodeDrop = false; // travels raised by the diode drop
};

// The rows, from 0 to Count - 1, in verification order.
const Value &at(int i);
// The row of a property name, or nullptr.
const Value *byName(const char *name);

// The rows of a group in payload order.
QVector<const Value *> layout(Group g);
// The rows in the production log's column order.
const QVector<const Value *> &inLogOrder();
// A value as the production log shows it (the records store shows the same).
QString logText(const Value &v, quint32 value);
// The 16-bit words compare as words, the 32-bit values whole.
quint32 comparable(const Value &v, quint32 value);

// A group's words from the record, or from the values to write.
QVector<quint16> words(Group g, const DriverParameters &r, ushort drop = 0);
QVector<quint16> words(Group g, const WriteValues &w, ushort drop = 0);
// A group's words as a read answer carries them, into the record, in payload
// order (so each setter sees the values before it); the values raised by the
// diode drop are lowered by it again (never below 0). Missing words count as 0.
void decode(Group g, const QVector<quint16> &words, DriverParameters &r, ushort drop = 0);

} // namespace DriverValues
