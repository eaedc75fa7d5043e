#pragma once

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

// The setting groups, each written and read by one command.
enum class Group { Current, Voltage, SoftStart, Ntc, Transfer };
constexpr int GroupCount = 5;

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
    const char *name; // the record's property, and the verification's name
    Type type;
    quint32 (*read)(const DriverParameters &);
    void (*store)(DriverParameters &, quint32);
    quint32 (*written)(const WriteValues &);
    void (*setWritten)(WriteValues &, quint32);
    const char *configKey;
    Conversion conversion;
    Origin origin;
    const char *csvHeader;
    int csvColumn; // from 0: Date, Time, Barcode, Model and Firmware come first
    int verifyBit; // in the 34-bit mismatch mask, "oprCurr" in bit 33
    int writeStep; // the step of a programming run that writes the value's group
    Group group;   // the group whose command writes it in that step
    // Position in each group's payload (indexed by Group), -1 when absent.
    qint8 field[GroupCount];
    bool diodeDrop; // travels raised by the diode drop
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

} // namespace DriverValues
