#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One request frame as the programming adapter received it.
class SimRequest
{
public:
    static constexpr quint8 CrcFlag = 0xF0;

    quint8 lengthByte = 0;
    quint8 flag = 0;
    quint8 command = 0;
    QByteArray payload;
    bool crcValid = true; // always true for a frame sent without CRC
    QByteArray raw;       // the whole frame, markers included

    bool hasCrc() const { return flag == CrcFlag; }

    // "READVOLT(16)" style text for logs.
    QString describe() const;
    // The command's name from the command table, or its number.
    static QString commandName(quint8 code);
};
