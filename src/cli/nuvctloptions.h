#pragma once

#include <QString>
#include <QStringList>

// The command line of nuvctl: a command, its file and its options. Options
// take their value as the next argument or after "=".
class NuvctlOptions
{
public:
    enum class Command { None, Ports, Read, Program, Lot, Upgrade, History };

    Command command = Command::None;
    QString file;            // program, lot: the configuration; upgrade: the HEX file
    QString barcode;         // history: the driver whose records are printed
    QString port;            // --port: only this port is looked on (the first one)
    QStringList ports;       // lot: --port given once per fixture
    QString model;           // --model: the configuration's model in the file
    int index = 0;           // --index: its place among that model's, from 1 (0: not given)
    QString description;     // --description: the configuration of that description
    QString lot;             // --lot: the lot's name
    int qty = 0;             // --qty: drivers in the lot
    QString printer;         // --printer: the label printer's port
    int timeoutSeconds = -1; // --timeout: wait for a driver; -1: the command's default
    bool json = false;       // --json: one JSON object per result line
    bool yes = false;        // --yes: questions are answered "go on"
    bool verbose = false;    // --verbose: every diagnostic line
    bool bootloader = false; // upgrade --bootloader: the unit on --port is in its bootloader
    bool dryRun = false;     // program, lot --dry-run: read and show, write nothing
    bool noCorrect = false;  // read --no-correct: what the family rules would correct, unwritten
    QString dataFolder;      // --data-folder: logs and records there, not the settings' folder
    QString records;         // --records: the records store instead of the settings'
    QString settingsFile;    // --settings: this INI file instead of the user's
    QString logRules;        // --log RULES, as LogRules::fromOption gives them
    bool help = false;
    bool version = false;
    QString error; // a usage error

    // The arguments after the program name.
    static NuvctlOptions parse(const QStringList &arguments);
    static QString usage();
    static QString commandName(Command c);
    // The wait for a driver: the option, or 10 s (a lot waits as long as it takes: 0).
    int driverTimeoutMs() const;
};
