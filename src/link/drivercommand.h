#pragma once

#include <QtGlobal>

// The command set shared with the driver firmware. Read commands answer with
// their own response code; writes answer ACK or NACK.
namespace DriverCommand
{

constexpr quint8 READFW = 1;
constexpr quint8 READBARCODE = 3;
constexpr quint8 READMODEL = 6;
constexpr quint8 WRITEMODEL = 8;
constexpr quint8 READFAULTS = 9;
constexpr quint8 READPOWERFAIL = 11;
constexpr quint8 READRUNTIME = 13;
constexpr quint8 WRITEVOLT = 15;
constexpr quint8 READVOLT = 16;
constexpr quint8 WRITECURRENT = 18;
constexpr quint8 READCURRENT = 19;
constexpr quint8 READSOFTSTART = 30;
constexpr quint8 WRITESOFTSTART = 32;
constexpr quint8 READNTC = 38;
constexpr quint8 WRITENTC = 40;
constexpr quint8 READXFER = 48;
constexpr quint8 WRITEXFER = 49;

constexpr quint8 NACK = 33;
constexpr quint8 ACK = 34;

// Sent raw (not through the protocol object) to start the bootloader.
constexpr quint8 JUMPTOBOOTLOADER = 35;

// Response codes of the read commands.
constexpr quint8 FWRESPONSE = 2;
constexpr quint8 BARCODERESPONSE = 4;
constexpr quint8 MODELRESPONSE = 7;
constexpr quint8 FAULTSRESPONSE = 10;
constexpr quint8 POWERFAILRESPONSE = 12;
constexpr quint8 RUNTIMERESPONSE = 14;
constexpr quint8 VOLTRESPONSE = 17;
constexpr quint8 CURRENTRESPONSE = 20;
constexpr quint8 SOFTSTARTRESPONSE = 31;
constexpr quint8 NTCRESPONSE = 39;
constexpr quint8 XFERRESPONSE = 50;

// Index of the response code in a packet; the data follows it.
constexpr int CODEINDEX = 2;
constexpr int DATAINDEX = 3;

// Retry and time-out settings of the callers.
constexpr quint8 PROBERETRIES = 0;
constexpr quint16 PROBETIMEOUTSECONDS = 1;
constexpr quint8 COMMANDRETRIES = 2;
constexpr quint16 COMMANDTIMEOUTSECONDS = 2;

// Fixed data lengths of the groups and counters (bytes after the response code).
constexpr int FAULTSLENGTH = 4;
constexpr int POWERFAILLENGTH = 2;
constexpr int RUNTIMELENGTH = 4;
constexpr int VOLTLENGTH = 10;
constexpr int CURRENTLENGTH = 8;
constexpr int SOFTSTARTLENGTH = 22;
constexpr int NTCLENGTH = 10;
constexpr int XFERLENGTH = 24;

// Length of the model field of drivers with the long model field.
constexpr int LONGMODELFIELD = 32;

struct Entry {
    quint8 code;
    const char *name;
    quint8 expectedCode;
    int payloadLength;  // request payload; -1 for a text
    int responseLength; // response data; -1 for a text
};

// The whole table, in code order.
const Entry *table(int *count);
// The entry of a command code, or nullptr.
const Entry *find(quint8 code);
// Expected response code of a command, 0 when unknown.
quint8 expectedCodeFor(quint8 code);

} // namespace DriverCommand
