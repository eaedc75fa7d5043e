#pragma once

#include "devicelock.h"
#include "hexreader.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QElapsedTimer;
class QSerialPort;
class UserDialogs;

// Programs a firmware image from an Intel HEX file into the driver's STM32
// through its system-memory bootloader (USART protocol, 115200 baud 8E1).
// Every step blocks the calling thread; boxes and progress go through
// UserDialogs.
class UpdateFirmware : public QObject
{
    Q_OBJECT

public:
    // Result codes of an upgrade.
    enum Result {
        Programmed = 0,
        FileMissing = 1,
        InvalidHexFile = 2,
        InvalidImage = 4,
        NoBootloader = 8,
        EraseFailed = 16,
        VerifyFailed = 32,
    };
    Q_ENUM(Result)

    // Outcomes of the connection step.
    enum Connection {
        NotConnected = 0,
        NoVersion = 1,         // Get Version never answered
        NoIdentity = 2,        // budget spent before Get ID answered
        IdentityLastStep = 3,  // identified with one step left
        NoOptionBytes = 4,     // budget spent reading the option bytes
        UnprotectLastStep = 5, // one step left for removing read protection
        ReadProtectionRemoved = 7,
        ReadyToErase = 8,
    };
    Q_ENUM(Connection)

    static constexpr quint8 Ack = 0x79;
    static constexpr quint32 LoadAddressNotSet = HexReader::LoadAddressNotSet;
    // Images this size or smaller cannot be a driver firmware.
    static constexpr int MinImageSize = 2001;
    static constexpr int BlockSize = 256;
    static constexpr quint32 FlashStart = 0x08000000u;
    // The flash an image must lie in: the pages erased, of the usual size.
    static constexpr int FlashSize = 128 * 1024;
    static constexpr quint32 OptionBytesAddress = 0x1FF80000u;
    static constexpr int OptionBytesSize = 16;
    static constexpr quint32 FlagWordAddress = 0x200007FCu;
    // Pages always erased, whatever the image covers.
    static constexpr int FlashPages = 128;
    static constexpr int DefaultPageSize = 1024;
    static constexpr int PagesPerErase = 8;
    static constexpr int ConnectBudget = 15;
    static constexpr int EraseBudget = 14;

    // What became of the unit in the last upgrade.
    enum class UnitLeft {
        Untouched,       // nothing was sent, or no bootloader answered
        Started,         // the new image went in whole and was started
        InBootloader,    // erased or written in part, and not started
        AfterPowerCycle, // read protection removed: in its bootloader once power cycled
    };
    Q_ENUM(UnitLeft)

    explicit UpdateFirmware(QObject *parent = nullptr);
    ~UpdateFirmware() override;

    // The whole upgrade; returns a Result code.
    int upgradeFirmware(const QUrl &fileName, const QString &portName);
    // The upgrade of the image already read and judged (checkFile, setImage)
    // into the unit on `portName`; returns a Result code.
    int programImage(const QString &portName);
    // The boxes and progress of this updater go to `dialogs` (not owned),
    // not to the shared ones: one per thread when several units are upgraded.
    void setDialogs(UserDialogs *dialogs) { m_dialogs = dialogs; }

    // Reads and judges the whole file before anything goes to the driver:
    // Programmed when its image can be programmed, otherwise FileMissing,
    // InvalidHexFile (a malformed record, data out of order, cut short) or
    // InvalidImage (no usable image: unreadable, too big, a checksum error,
    // too small, no load address, data outside the flash), with why in `why`.
    // Leaves the image read.
    int checkFile(const QUrl &fileName, QString *why = nullptr);
    // The image and its load address from a HEX file; returns the image size,
    // 0 when the file is not usable. Sets the load address only while unset.
    int readHexFile(const QString &path);
    // Why the last read's image is unfit to program; empty when it is fit.
    QString hexError() const { return m_hexError; }
    // Why the image read does not fit the flash (FlashStart, FlashSize):
    // a record outside it, or its end past it; empty when it fits.
    QString flashMisfit() const;
    // Logs the key blocks of the image; always passes.
    bool checkImage();
    // Opens the port and brings the chip to the point where it can be erased;
    // returns a Connection outcome.
    int initiateBootloader();
    // Erases every page the image covers, FlashPages at least, in groups of
    // PagesPerErase.
    bool eraseSTMchip();
    // The flash page size of a product id from Get ID: 128 bytes on an
    // STM32L0, 256 on an STM32L1, DefaultPageSize for any other.
    static int pageSizeOf(quint16 productId);
    // Pages to erase for the image with pages of `pageSize` bytes.
    int pagesToErase(int pageSize) const;
    // Writes the image; returns the number of image bytes written.
    int programSTMchip();
    // Reads the written flash back; true when it equals the image.
    bool verifySTMchip();
    // Clears the RAM flag word and starts the firmware at the flash start.
    void startApplication();

    // One transaction: true when at least `expected` bytes arrived and they
    // hold an acknowledge; they then become the last response.
    bool sendCommand(const QByteArray &block, int expected, int polls);
    static quint8 xorChecksum(const QByteArray &block);

    // The operator's go-ahead before the bootloader is spoken to; true on Ok.
    static bool readyToProgram();
    // The informative text of a result code.
    static QString resultText(int code);
    // The text of the result box: "Passed!" or "Failed!", blank padded.
    static QString resultBoxText(int code);
    // The local file of a chosen URL.
    static QString localPath(const QUrl &fileName);

    QByteArray image() const { return m_image; }
    void setImage(const QByteArray &image, quint32 loadAddress);
    quint32 loadAddress() const { return m_loadAddress; }
    QByteArray lastResponse() const { return m_lastResponse; }
    // Blocks sent to the bootloader, each waiting for its answer, since made.
    int transactions() const { return m_transactions; }
    QString portName() const { return m_portName; }
    void setPortName(const QString &name) { m_portName = name; }
    // The synchronisation gives up after this long without an answer, before
    // its budget is spent when that is later; 0: the budget alone bounds it.
    void setSyncLimitMs(int ms) { m_syncLimitMs = qMax(0, ms); }
    // Whether anything answered the synchronisation in the last connection.
    bool bootloaderAnswered() const { return m_bootloaderAnswered; }
    // Why the last connection's port could not be opened; empty when it was.
    QString portError() const { return m_portError; }
    UnitLeft unitLeft() const { return m_unitLeft; }
    bool isPortOpen() const;
    void closePort();

private:
    bool openPort();
    // Up to three synchronisation bytes, fewer once the sync limit is reached.
    bool syncRound(const QElapsedTimer &clock);
    bool readOptionBytes();
    void removeReadProtection();
    bool writeFlagWord(const QByteArray &word);
    // Read Memory of one block; its bytes follow the acknowledge in the last response.
    bool readBlock(quint32 address, int length);
    static QByteArray addressBlock(quint32 address);

    UserDialogs *dialogs() const;

    QSerialPort *m_port;
    UserDialogs *m_dialogs = nullptr;
    // held while the port is open: no other station gets on the line meanwhile
    DeviceLock m_deviceLock;
    QByteArray m_image;
    quint32 m_loadAddress = LoadAddressNotSet;
    QByteArray m_lastResponse;
    QByteArray m_answer; // of the last transaction, acknowledged or not
    int m_transactions = 0;
    QString m_portName;
    QString m_hexError;
    HexReader::Outside m_outside;
    int m_syncLimitMs = 0;
    bool m_bootloaderAnswered = false;
    QString m_portError;
    UnitLeft m_unitLeft = UnitLeft::Untouched;
};
