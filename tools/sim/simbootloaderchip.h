#pragma once

#include <QByteArray>
#include <QVector>

// The STM32 system-memory bootloader behind a USART, as ST's application note
// AN3155 describes it, with the chip it programs: 128 KiB of flash at
// 0x08000000 in pages of 1 KiB (or of 128 bytes, as on an STM32L0), the option bytes at 0x1FF80000,
// 8 KiB of RAM at 0x20000000. Bytes go in one at a time; what the chip sends back is collected as
// pieces, each due a given time after the one before (or after the byte that caused it). Knows
// nothing of time or threads itself.
class SimBootloaderChip
{
public:
    static constexpr quint8 Ack = 0x79;
    static constexpr quint8 Nack = 0x1F;
    static constexpr quint8 Sync = 0x7F;
    static constexpr quint8 Version = 0x31;
    // Product ids that tell the page size: an STM32F0 (1 KiB), an STM32L0 (128 bytes).
    static constexpr quint16 DefaultProductId = 0x0440;
    static constexpr quint16 SmallPageProductId = 0x0417;

    static constexpr quint32 FlashBase = 0x08000000u;
    static constexpr int FlashSize = 128 * 1024;
    static constexpr int DefaultPageSize = 1024;
    static constexpr int SmallPageSize = 128;
    // One write-protection bit covers a sector of this many bytes.
    static constexpr int SectorSize = 4096;
    static constexpr quint32 OptionBytesBase = 0x1FF80000u;
    static constexpr int OptionBytesSize = 32;
    static constexpr quint32 RamBase = 0x20000000u;
    static constexpr int RamSize = 8 * 1024;
    static constexpr quint32 FlagWordAddress = 0x200007FCu;
    static constexpr quint8 RdpLevel0 = 0xAA;
    static constexpr quint8 RdpLevel1 = 0xBB;

    enum class State {
        AwaitingSync, // after a restart: waits for 0x7F
        Command,      // synchronised: waits for a command
        Running,      // started the firmware with Go
        Halted,       // read protection removed: silent until the power cycles
    };

    // A piece of output: `bytes` start `delayUs` after the piece before them
    // (or after the byte that caused them) has gone out.
    struct Piece {
        QByteArray bytes;
        qint64 delayUs = 0;
    };
    // One Write Memory the chip carried out.
    struct WriteBlock {
        quint32 address = 0;
        quint8 lengthByte = 0;
        QByteArray data;
    };

    SimBootloaderChip();

    // One byte off the line.
    void receive(quint8 byte);
    // What the chip has sent since the last call.
    QVector<Piece> takeOutput();
    // receive() for each byte, then the output joined: for tests of the protocol.
    QByteArray feed(const QByteArray &bytes);

    // A reset (the firmware's jump request, Write Unprotect): back into the
    // bootloader, waiting for the synchronisation byte.
    void restart();
    // Power off and on: RAM is lost, a halted chip comes back; boots into the
    // bootloader (the driver's boot pin setting).
    void powerCycle();
    State state() const { return m_state; }
    // Where Go started the firmware; 0 when it never did.
    quint32 startAddress() const { return m_startAddress; }

    // Memory and protection.
    QByteArray flash() const { return m_flash; }
    QByteArray flash(quint32 address, int length) const;
    void setFlash(quint32 address, const QByteArray &bytes);
    void eraseAll();
    QByteArray ram() const { return m_ram; }
    QByteArray optionBytes() const;
    void setReadProtected(bool on);
    bool isReadProtected() const { return m_rdp != RdpLevel0; }
    // Bit n protects the n-th 4 KiB of flash.
    void setWriteProtection(quint32 sectorMask) { m_wrp = sectorMask; }
    quint32 writeProtection() const { return m_wrp; }
    void setProductId(quint16 id) { m_productId = id; }
    quint16 productId() const { return m_productId; }
    // Pages of 128 bytes and the product id of such a chip; off: 1 KiB pages.
    void setSmallPages(bool on);
    int pageSize() const { return m_pageSize; }
    int pageCount() const { return FlashSize / m_pageSize; }
    // Time one page takes to erase (0: at once).
    void setPageEraseUs(qint64 us) { m_pageEraseUs = qMax<qint64>(0, us); }

    // Faults.
    // Ignores the synchronisation byte: the bootloader never answers.
    void setSyncIgnored(bool on) { m_syncIgnored = on; }
    // The final acknowledge of the n-th flash write (from 1) is lost; the
    // data are written all the same. 0: none.
    void setLostWriteAck(int nthWrite) { m_lostWriteAck = nthWrite; }
    // Each restart drops the first byte that follows it.
    void setRestartSwallowsByte(bool on) { m_restartSwallows = on; }
    // Each restart sends `byte` on the line `delayUs` later; -1: none.
    void setRestartNoise(int byte, qint64 delayUs);
    // The cell at `address` flips its lowest bit whenever it is programmed.
    void setFaultyCell(quint32 address) { m_faultyCell = address; }
    // This command code is taken in silence (no answer at all); -1: none.
    void setSilentCommand(int code) { m_silentCommand = code; }
    // A page that no longer erases: an erase naming it is refused; -1: none.
    void setBadPage(int page) { m_badPage = page; }

    // What the chip saw and did.
    QVector<quint8> commandLog() const { return m_commands; }
    int countOf(quint8 code) const;
    QVector<WriteBlock> writeLog() const { return m_writes; }
    QVector<int> erasedPages() const { return m_erasedPages; }
    int restarts() const { return m_restarts; }
    void clearLogs();

private:
    enum class Phase {
        Opcode,
        Complement,
        ReadAddress,
        ReadCount,
        GoAddress,
        WriteAddress,
        WriteCount,
        WriteData,
        EraseCount,
        ErasePages,
        ProtectCount,
        ProtectSectors,
    };

    void send(quint8 byte, qint64 delayUs = 0);
    void send(const QByteArray &bytes, qint64 delayUs = 0);
    void collect(Phase phase, int count);
    void reject();
    void startCommand(quint8 code);
    void phaseComplete();

    static quint8 xorOf(const QByteArray &bytes);
    static quint32 addressOf(const QByteArray &bytes);
    bool readable(quint32 address, int length) const;
    bool inFlash(quint32 address, int length) const;
    bool inRam(quint32 address, int length) const;
    bool pageProtected(int page) const;
    void writeMemory(quint8 lengthByte, const QByteArray &data);
    void erasePages(const QVector<int> &pages);

    State m_state = State::AwaitingSync;
    Phase m_phase = Phase::Opcode;
    quint8 m_opcode = 0;
    QByteArray m_buffer;
    int m_need = 0;
    quint32 m_address = 0;
    QVector<Piece> m_output;

    QByteArray m_flash;
    QByteArray m_ram;
    quint8 m_rdp = RdpLevel0;
    quint32 m_wrp = 0;
    quint16 m_productId = DefaultProductId;
    int m_pageSize = DefaultPageSize;
    qint64 m_pageEraseUs = 0;
    quint32 m_startAddress = 0;

    bool m_syncIgnored = false;
    int m_lostWriteAck = 0;
    int m_flashWrites = 0;
    bool m_restartSwallows = false;
    bool m_swallowNext = false;
    int m_noiseByte = -1;
    qint64 m_noiseDelayUs = 0;
    quint32 m_faultyCell = 0;
    int m_silentCommand = -1;
    int m_badPage = -1;

    QVector<quint8> m_commands;
    QVector<WriteBlock> m_writes;
    QVector<int> m_erasedPages;
    int m_restarts = 0;
};
