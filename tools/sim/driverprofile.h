#pragma once

#include "simgroups.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Everything a simulated LED driver holds: identity texts, counters, the five
// setting groups and how it frames its answers. Loaded from and saved to JSON.
class DriverProfile
{
public:
    // How the driver holds a value that several groups carry ("range" in the
    // voltage, current and soft-start groups, "xferAnalogOutputMin" in the
    // soft-start and transfer groups): each group its own copy, which only a
    // write of that group changes, or one value that a write of any of them
    // changes and every one of them reads back.
    enum class Copies { Separate, Shared };

    QString name; // free text for logs

    QString firmware; // version text without checksum
    QString checksum; // two characters appended to the firmware text when checksumAware
    bool crc = true;  // answers CRC-protected (header 0F FF and CRC-16)
    bool checksumAware = true;
    bool terminator = true;   // texts end with a zero byte
    int modelFieldLength = 0; // >0: the model answer is zero-padded to this many bytes

    QString barcode;
    QString model;

    GroupPayloads::Faults faults;
    quint16 powerFail = 0;
    quint32 runTime = 0;

    SimGroups::Voltage voltage;
    SimGroups::Current current;
    SimGroups::SoftStart softStart;
    SimGroups::Ntc ntc;
    SimGroups::Transfer transfer;

    QVector<quint8> unsupported; // commands answered with NACK
    Copies copies = Copies::Separate;

    // "separate" and "shared", as the driver file and the command line name them.
    static QString copiesName(Copies c);
    static bool copiesFromName(const QString &name, Copies *out);

    // A modern CRC-aware NTC driver with values its family accepts.
    static DriverProfile defaultProfile();

    // Whether the configurator strips a checksum from this firmware text
    // whatever the link reports: families other than MV1 whose first "_" is
    // at index 3 or earlier (or absent), and any text containing "CRC".
    static bool familyAppendsChecksum(const QString &firmware);
    // Two hex digits derived from the firmware text.
    static QString defaultChecksum(const QString &firmware);
    // Sets crc, checksumAware and checksum as the firmware text implies.
    void applyFamilyDefaults();

    // Loading and saving. Unknown keys and out-of-range values are errors.
    static bool fromJson(const QJsonObject &json, DriverProfile *out, QString *error);
    static bool load(const QString &path, DriverProfile *out, QString *error);
    QJsonObject toJson() const;

    // Field access by name: "oprCurr", or "current.range" where a name is in
    // several groups (an unqualified name then means all of them).
    static QStringList groupNames();
    static QStringList fieldNames(const QString &group);
    static bool isKnownField(const QString &name);
    bool fieldValue(const QString &name, int *value) const;
    bool setFieldValue(const QString &name, int value);

    // A group as it travels (response data and write payload), and back.
    QByteArray groupBytes(const QString &group) const;
    bool setGroupBytes(const QString &group, const QByteArray &bytes);
    // With shared copies: the values of `group` that other groups carry too
    // become theirs (after a write of `group`). Separate copies stay as they are.
    void shareCopiesOf(const QString &group);
    // The group a write command carries, or an empty string.
    static QString groupOfCommand(quint8 cmd);

    // Texts as the driver sends them.
    QByteArray firmwareField() const;
    QByteArray barcodeField() const;
    QByteArray modelNumberField() const;

    // "MV5_NTC_2.1.0 VQWB82405A00417" for logs.
    QString identity() const;
};
