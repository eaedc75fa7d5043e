#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One fault to inject into the simulator. Request faults apply to requests
// for `command` (0: any command), after `skip` matching requests have passed,
// `count` times (0: until cleared). Unplug and Replug act once, `atMs` after
// injection (0: at once); any fault may be delayed that way.
//
// Text form (command line and console): NAME[:KEY=VALUE[,KEY=VALUE...]]
//   names: no-answer, late, nack, wrong-crc, noise, split, keep, unplug, replug,
//          swap
//   keys:  cmd=NAME|CODE  count=N  skip=N  at=MS
//          ms=MS (late: extra delay; split: gap between chunks; swap: time
//          the adapter stays empty)
//          size=N (split: bytes per chunk)  bytes=HEX (noise)
//          field=NAME (keep)  driver=FILE (replug, swap: another driver)
// e.g. "nack:cmd=READVOLT,count=1", "split:size=1", "keep:field=oprCurr",
//      "replug:driver=drivers/mv1_plain.json,at=5000", "swap:ms=100".
class SimFault
{
public:
    enum Kind {
        NoAnswer,   // the driver stays silent
        LateAnswer, // the answer comes `delayMs` later than usual
        Nack,       // the driver answers NACK and does not carry the command out
        WrongCrc,   // the answer carries the CRC header and a wrong CRC
        Noise,      // noise bytes arrive before the answer
        Split,      // the answer arrives in chunks of `chunkSize` bytes, `delayMs` apart
        KeepValue,  // a write is ACKed but `field` keeps its value
        Unplug,     // the driver is removed; the adapter port stays
        Replug,     // the driver (or the one in `driverFile`) is plugged in
        Swap        // unplug, and `delayMs` later the one in `driverFile`, the next
                    // of the lot, or the same driver is plugged in
    };

    static constexpr int DefaultLateMs = 500;
    static constexpr int DefaultChunkGapMs = 4;
    static constexpr int DefaultSwapMs = 100;

    Kind kind = NoAnswer;
    quint8 command = 0;
    int count = 0;
    int skip = 0;
    int atMs = 0;
    int delayMs = 0;
    int chunkSize = 1;
    QByteArray noise;
    QString field;
    QString driverFile;

    static SimFault noAnswer(quint8 command = 0, int count = 0);
    static SimFault late(int delayMs, quint8 command = 0, int count = 0);
    static SimFault nack(quint8 command = 0, int count = 0);
    static SimFault wrongCrc(quint8 command = 0, int count = 0);
    static SimFault noiseBefore(const QByteArray &noise = defaultNoise(), quint8 command = 0,
                                int count = 0);
    static SimFault split(int chunkSize, int gapMs = DefaultChunkGapMs, quint8 command = 0,
                          int count = 0);
    static SimFault keep(const QString &field, int count = 0);
    static SimFault unplug(int atMs = 0);
    static SimFault replug(const QString &driverFile = QString(), int atMs = 0);
    static SimFault swap(int gapMs = DefaultSwapMs, const QString &driverFile = QString(),
                         int atMs = 0);

    // Noise without start or end marker in it.
    static QByteArray defaultNoise();

    bool isRequestFault() const { return kind != Unplug && kind != Replug && kind != Swap; }
    bool matches(quint8 cmd) const { return command == 0 || command == cmd; }

    static bool parse(const QString &text, SimFault *out, QString *error);
    QString toString() const;
    static QString kindName(Kind kind);
    // Command code from a name of the command table or a number; false if neither.
    static bool commandFromText(const QString &text, quint8 *code);
};
