#pragma once

#include <QString>
#include <QtGlobal>

// The exit codes of nuvctl, one per way a run can end, so that a script on a
// production line can judge a driver without reading the output.
class NuvctlExit
{
public:
    enum Code {
        Success = 0,
        Failure = 1,           // anything else: a log not written, a configuration not usable
        Usage = 2,             // bad command line
        NoAdapter = 3,         // no serial port at all
        NoDriver = 4,          // ports, but no driver answered (or it went away)
        Corrected = 5,         // the family rules changed values of the driver or the configuration
        Mismatch = 6,          // the verification read differs from what was written
        BarcodeRejected = 7,   // test barcode, duplicate barcode or a driver of another model
        UpgradeFailed = 8,     // the firmware upgrade ended with a result code other than 0
        FileUnreadable = 9,    // the configuration or firmware file cannot be read
        NeedsYes = 10,         // the station asked a question only --yes answers
        NoDuplicateCheck = 11, // the records could not be asked whether a barcode is a repeat
        PortTaken = 12,        // every port to look on is held by another program
        PortUnusable = 13,     // a port that can never open: no serial port, or no access
        // stopped by a signal, after the same clean stop: 128 and its number, as a shell says
        HangUp = 129,
        Interrupted = 130,
        Terminated = 143,
    };

    // What a verification's check (ProgrammingCheck's code) makes of a driver:
    // a value it did not take is worse than its barcode being set aside.
    static Code forCheck(quint64 check);
    // A short name for the JSON output: "success", "no-driver", ...
    static QString name(int code);
    // The table for --help and the README: code, name and meaning per line.
    static QString table();
};
