/*
 * Holds the command table that the link and the packet assembler look up. Each entry pairs a
 * command code with its name, the response code that answers it, and the request and response data
 * lengths. Lookups walk the table from the start, so the first entry with a matching code is the
 * one returned.
 */
#include "drivercommand.h"

namespace DriverCommand
{

namespace
{
// Reads send no payload (0), and writes expect no response data (0) and answer ACK; -1 marks a
// text, as in WRITEMODEL's model string and the firmware, barcode and model replies.
const Entry kTable[] = {
    {READFW, "READFW", FWRESPONSE, 0, -1},
    {READBARCODE, "READBARCODE", BARCODERESPONSE, 0, -1},
    {READMODEL, "READMODEL", MODELRESPONSE, 0, -1},
    {WRITEMODEL, "WRITEMODEL", ACK, -1, 0},
    {READFAULTS, "READFAULTS", FAULTSRESPONSE, 0, FAULTSLENGTH},
    {READPOWERFAIL, "READPOWERFAIL", POWERFAILRESPONSE, 0, POWERFAILLENGTH},
    {READRUNTIME, "READRUNTIME", RUNTIMERESPONSE, 0, RUNTIMELENGTH},
    {WRITEVOLT, "WRITEVOLT", ACK, VOLTLENGTH, 0},
    {READVOLT, "READVOLT", VOLTRESPONSE, 0, VOLTLENGTH},
    {WRITECURRENT, "WRITECURRENT", ACK, CURRENTLENGTH, 0},
    {READCURRENT, "READCURRENT", CURRENTRESPONSE, 0, CURRENTLENGTH},
    {READSOFTSTART, "READSOFTSTART", SOFTSTARTRESPONSE, 0, SOFTSTARTLENGTH},
    {WRITESOFTSTART, "WRITESOFTSTART", ACK, SOFTSTARTLENGTH, 0},
    {READNTC, "READNTC", NTCRESPONSE, 0, NTCLENGTH},
    {WRITENTC, "WRITENTC", ACK, NTCLENGTH, 0},
    {READXFER, "READXFER", XFERRESPONSE, 0, XFERLENGTH},
    {WRITEXFER, "WRITEXFER", ACK, XFERLENGTH, 0},
};
} // namespace

const Entry *table(int *count)
{
    // count is optional; the array's size over one entry's size gives 17 here.
    if (count)
        *count = int(sizeof kTable / sizeof kTable[0]);
    return kTable;
}

const Entry *find(quint8 code)
{
    for (const Entry &e : kTable)
        if (e.code == code)
            return &e;
    return nullptr;
}

quint8 expectedCodeFor(quint8 code)
{
    const Entry *e = find(code);
    // 0 stands for unknown because no response code in the table is 0: READFW (1) gives FWRESPONSE
    // (2), while JUMPTOBOOTLOADER (35), which is not in the table, gives 0.
    return e ? e->expectedCode : 0;
}

} // namespace DriverCommand
