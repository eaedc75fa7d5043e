#pragma once

#include <QString>
#include <QtGlobal>

// One unit's firmware upgrade at the station: which unit, its firmware before
// and after, the image written (its SHA-256), where, when and how it ended.
struct UpgradeRecord {
    QString station;        // the host name unless the settings name one
    QString recordedAt;     // ISO 8601 UTC with milliseconds
    QString barcode;        // empty when the unit was in its bootloader and never read
    QString port;           // the fixture's serial port
    QString firmwareBefore; // empty when not read
    QString firmwareAfter;  // empty when not read back after the upgrade
    QString imageSha256;    // of the image written, in lower-case hexadecimal
    QString image;          // the HEX file's name
    int result = -1;        // the upgrade's result code, 0: written and verified
    QString verdict;        // "verified" or why not
};
