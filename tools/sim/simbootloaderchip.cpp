/*
 * Emulates a serial bootloader's byte protocol over in-memory flash, RAM and option bytes. receive
 * takes every line byte: after a sync byte, it pairs each opcode with its complement. startCommand
 * then either answers at once or calls collect to gather a fixed count of argument bytes;
 * phaseComplete checks their checksum and ranges and may extend the collection for variable-length
 * parts. Answers build up as pieces with delays in m_output, which takeOutput drains and feed
 * flattens. Settings for ignored sync, a silent command, a bad page, a faulty cell, a lost write
 * ack, restart noise and swallowed bytes steer the exchange, while logs of commands, writes,
 * erasures and restarts record it.
 */
#include "simbootloaderchip.h"

#include <algorithm>

namespace
{
constexpr quint8 CmdGet = 0x00;
constexpr quint8 CmdGetVersion = 0x01;
constexpr quint8 CmdGetId = 0x02;
constexpr quint8 CmdReadMemory = 0x11;
constexpr quint8 CmdGo = 0x21;
constexpr quint8 CmdWriteMemory = 0x31;
constexpr quint8 CmdExtendedErase = 0x44;
constexpr quint8 CmdWriteProtect = 0x63;
constexpr quint8 CmdWriteUnprotect = 0x73;
constexpr quint8 CmdReadoutProtect = 0x82;
constexpr quint8 CmdReadoutUnprotect = 0x92;

// Get lists these opcodes in this order, and sizeof gives their count, 11.
const quint8 Supported[] = {CmdGet,
                            CmdGetVersion,
                            CmdGetId,
                            CmdReadMemory,
                            CmdGo,
                            CmdWriteMemory,
                            CmdExtendedErase,
                            CmdWriteProtect,
                            CmdWriteUnprotect,
                            CmdReadoutProtect,
                            CmdReadoutUnprotect};

// Counts from 0xFFF0 upward are special; only these two are accepted, and both erase every page.
constexpr quint16 MassErase = 0xFFFF;
constexpr quint16 Bank1Erase = 0xFFFE;
constexpr quint16 SpecialErase = 0xFFF0;
constexpr int SectorCount = 32;
} // namespace

SimBootloaderChip::SimBootloaderChip() : m_flash(FlashSize, char(0xFF)), m_ram(RamSize, char(0)) {}

void SimBootloaderChip::send(quint8 byte, qint64 delayUs)
{
    send(QByteArray(1, char(byte)), delayUs);
}

void SimBootloaderChip::send(const QByteArray &bytes, qint64 delayUs)
{
    // A zero-delay piece joins the last one, so answers sent back to back form one piece; a
    // nonzero delay starts a new piece.
    if (delayUs == 0 && !m_output.isEmpty()) {
        m_output.last().bytes.append(bytes);
        return;
    }
    m_output.append({bytes, delayUs});
}

QVector<SimBootloaderChip::Piece> SimBootloaderChip::takeOutput()
{
    QVector<Piece> out;
    out.swap(m_output);
    return out;
}

// Runs bytes through receive and returns every pending answer byte in one array, dropping the
// delays.
QByteArray SimBootloaderChip::feed(const QByteArray &bytes)
{
    for (const char c : bytes)
        receive(quint8(c));
    QByteArray out;
    for (const Piece &piece : takeOutput())
        out.append(piece.bytes);
    return out;
}

// The next count bytes gather in m_buffer; receive then hands them to phaseComplete, which reads
// m_phase.
void SimBootloaderChip::collect(Phase phase, int count)
{
    m_phase = phase;
    m_need = count;
    m_buffer.clear();
}

void SimBootloaderChip::reject()
{
    // Any argument bytes collected so far are dropped along with the command.
    send(Nack);
    m_phase = Phase::Opcode;
    m_buffer.clear();
}

void SimBootloaderChip::receive(quint8 byte)
{
    // Set by restart when m_restartSwallows is on: the first byte after a restart is lost in any
    // state.
    if (m_swallowNext) {
        m_swallowNext = false;
        return;
    }
    switch (m_state) {
    case State::Running:
    case State::Halted:
        return;
    case State::AwaitingSync:
        // In this state every other byte is ignored, and so is sync while m_syncIgnored is set.
        if (byte == Sync && !m_syncIgnored) {
            send(Ack);
            m_state = State::Command;
            m_phase = Phase::Opcode;
        }
        return;
    case State::Command:
        break;
    }
    switch (m_phase) {
    case Phase::Opcode:
        m_opcode = byte;
        m_phase = Phase::Complement;
        return;
    case Phase::Complement:
        m_phase = Phase::Opcode;
        // Example: opcode 0x11 must be followed by 0xEE.
        if (byte != quint8(~m_opcode))
            reject();
        else
            startCommand(m_opcode);
        return;
    default:
        m_buffer.append(char(byte));
        // Once m_need bytes have gathered, phaseComplete runs.
        if (m_buffer.size() >= m_need)
            phaseComplete();
        return;
    }
}

void SimBootloaderChip::startCommand(quint8 code)
{
    // The command is logged before the silent check, so countOf also counts commands that get no
    // answer.
    m_commands.append(code);
    // A silent command sends nothing, and since the phase is already Opcode, the next byte starts
    // a new command.
    if (int(code) == m_silentCommand)
        return;
    const bool guarded =
        code != CmdGet && code != CmdGetVersion && code != CmdGetId && code != CmdReadoutUnprotect;
    // with read protection on, only the identification commands and its removal pass
    if (guarded && isReadProtected()) {
        reject();
        return;
    }
    switch (code) {
    case CmdGet: {
        QByteArray a;
        a.append(char(Ack));
        // The answer is ACK, count, version, the listed opcodes, then ACK.
        a.append(char(sizeof Supported));
        a.append(char(Version));
        for (const quint8 c : Supported)
            a.append(char(c));
        a.append(char(Ack));
        send(a);
        return;
    }
    case CmdGetVersion: {
        // the version, then two option bytes kept for compatibility
        QByteArray a(5, char(0));
        a[0] = char(Ack);
        a[1] = char(Version);
        a[4] = char(Ack);
        send(a);
        return;
    }
    case CmdGetId: {
        QByteArray a;
        a.append(char(Ack));
        a.append(char(0x01));
        // The byte 0x01 before it is the ID length minus one; the ID follows big-endian.
        a.append(char(m_productId >> 8));
        a.append(char(m_productId & 0xFF));
        a.append(char(Ack));
        send(a);
        return;
    }
    case CmdReadMemory:
        send(Ack);
        collect(Phase::ReadAddress, 5);
        return;
    case CmdGo:
        send(Ack);
        collect(Phase::GoAddress, 5);
        return;
    case CmdWriteMemory:
        send(Ack);
        collect(Phase::WriteAddress, 5);
        return;
    case CmdExtendedErase:
        send(Ack);
        collect(Phase::EraseCount, 2);
        return;
    case CmdWriteProtect:
        send(Ack);
        collect(Phase::ProtectCount, 1);
        return;
    case CmdWriteUnprotect:
        send(Ack);
        // All sector protection goes at once, and the restart makes the station sync again.
        m_wrp = 0;
        send(Ack);
        restart();
        return;
    case CmdReadoutProtect:
        send(Ack);
        m_rdp = RdpLevel1;
        send(Ack);
        restart();
        return;
    case CmdReadoutUnprotect:
        send(Ack);
        eraseAll();
        m_rdp = RdpLevel0;
        // The second ACK is delayed by the page erase time times the page count, the cost of
        // erasing every page.
        send(Ack, m_pageEraseUs * pageCount());
        // the new option bytes take effect only after a power cycle
        restart();
        // Halted ignores every byte until restart or powerCycle sets AwaitingSync again.
        m_state = State::Halted;
        return;
    default:
        reject();
        return;
    }
}

void SimBootloaderChip::phaseComplete()
{
    // The buffer is copied and cleared before the switch, so collect or reject in a case starts
    // from empty.
    const QByteArray b = m_buffer;
    m_buffer.clear();
    const Phase phase = m_phase;
    m_phase = Phase::Opcode;
    switch (phase) {
    case Phase::ReadAddress:
        // Four address bytes plus their XOR make five bytes that XOR to zero. Only the first
        // address must be readable here; the count's range is checked next.
        if (xorOf(b) != 0 || !readable(addressOf(b), 1))
            return reject();
        m_address = addressOf(b);
        send(Ack);
        collect(Phase::ReadCount, 2);
        return;
    case Phase::ReadCount: {
        // Count byte N asks for N+1 bytes (0x00 gives 1, 0xFF gives 256), and the second byte must
        // be its complement.
        const int count = quint8(b.at(0)) + 1;
        if (quint8(b.at(0) ^ b.at(1)) != 0xFF || !readable(m_address, count))
            return reject();
        QByteArray a(1, char(Ack));
        // readable() requires one region to hold the whole range, so a read never spans flash and
        // RAM.
        if (inFlash(m_address, count))
            a.append(m_flash.mid(int(m_address - FlashBase), count));
        else if (inRam(m_address, count))
            a.append(m_ram.mid(int(m_address - RamBase), count));
        else
            a.append(optionBytes().mid(int(m_address - OptionBytesBase), count));
        send(a);
        return;
    }
    case Phase::GoAddress: {
        const quint32 address = addressOf(b);
        if (xorOf(b) != 0 || !(inFlash(address, 4) || inRam(address, 4)))
            return reject();
        send(Ack);
        m_startAddress = address;
        // From Running on, every byte is ignored; startAddress tells the caller where execution
        // went.
        m_state = State::Running;
        return;
    }
    case Phase::WriteAddress: {
        const quint32 address = addressOf(b);
        if (xorOf(b) != 0 || !(inFlash(address, 1) || inRam(address, 1)))
            return reject();
        m_address = address;
        send(Ack);
        collect(Phase::WriteCount, 1);
        return;
    }
    case Phase::WriteCount:
        m_buffer = b; // the length byte stays first: the checksum covers it
        m_phase = Phase::WriteData;
        // Length byte N means N+1 data bytes; with the length byte and checksum, N = 3 needs
        // 1+3+1+1 = 6 bytes.
        m_need = 1 + quint8(b.at(0)) + 1 + 1;
        return;
    case Phase::WriteData:
        if (xorOf(b) != 0)
            return reject();
        // The data leaves out the leading length byte and the trailing checksum.
        writeMemory(quint8(b.at(0)), b.mid(1, b.size() - 2));
        return;
    case Phase::EraseCount: {
        const quint16 count = quint16((quint8(b.at(0)) << 8) | quint8(b.at(1)));
        m_buffer = b;
        m_phase = Phase::ErasePages;
        // Example: count 1 names two pages, so 2+4+1 = 7 bytes; a special count needs only a
        // checksum after the two count bytes, 3 in all.
        m_need = count >= SpecialErase ? 3 : 2 + 2 * (count + 1) + 1;
        return;
    }
    case Phase::ErasePages: {
        if (xorOf(b) != 0)
            return reject();
        const quint16 count = quint16((quint8(b.at(0)) << 8) | quint8(b.at(1)));
        QVector<int> pages;
        if (count >= SpecialErase) {
            if (count != MassErase && count != Bank1Erase)
                return reject();
            for (int p = 0; p < pageCount(); ++p)
                pages.append(p);
        } else {
            for (int i = 0; i <= count; ++i)
                pages.append((quint8(b.at(2 + 2 * i)) << 8) | quint8(b.at(3 + 2 * i)));
        }
        // Any bad page rejects the whole request before anything is erased.
        for (const int p : pages)
            if (p >= pageCount() || pageProtected(p) || p == m_badPage)
                return reject();
        erasePages(pages);
        send(Ack, m_pageEraseUs * pages.size());
        return;
    }
    case Phase::ProtectCount:
        m_buffer = b;
        m_phase = Phase::ProtectSectors;
        // Same shape as Write Memory: byte N announces N+1 sector numbers, then a checksum.
        m_need = 1 + quint8(b.at(0)) + 1 + 1;
        return;
    case Phase::ProtectSectors: {
        if (xorOf(b) != 0)
            return reject();
        quint32 mask = 0;
        for (int i = 1; i < b.size() - 1; ++i) {
            // Sectors from 32 up are rejected because the mask has 32 bits.
            if (quint8(b.at(i)) >= SectorCount)
                return reject();
            mask |= 1u << quint8(b.at(i));
        }
        // Protection is only ever added here; the restart after the ACK makes the station sync
        // again.
        m_wrp |= mask;
        send(Ack);
        restart();
        return;
    }
    case Phase::Opcode:
    case Phase::Complement:
        return;
    }
}

void SimBootloaderChip::writeMemory(quint8 lengthByte, const QByteArray &data)
{
    const int length = data.size();
    // the bootloader writes whole words only
    if (length % 4 != 0)
        return reject();
    if (inFlash(m_address, length)) {
        const int offset = int(m_address - FlashBase);
        for (int i = 0; i < length; ++i) {
            // Every target byte must be erased (0xFF) and on an unprotected page. This is checked
            // before anything is written, so a rejected write leaves flash unchanged.
            if (pageProtected((offset + i) / m_pageSize) || quint8(m_flash.at(offset + i)) != 0xFF)
                return reject();
        }
        for (int i = 0; i < length; ++i) {
            char v = data.at(i);
            // The faulty cell flips the lowest bit of that byte, so reading it back shows a
            // mismatch.
            if (m_faultyCell == m_address + quint32(i))
                v ^= 0x01;
            m_flash[offset + i] = v;
        }
        m_writes.append({m_address, lengthByte, data});
        // The write still happens and is logged; only the ACK of the n-th flash write since
        // clearLogs is withheld.
        if (++m_flashWrites == m_lostWriteAck)
            return;
        send(Ack);
        return;
    }
    if (inRam(m_address, length)) {
        // RAM writes skip the protection and erased-byte checks.
        m_ram.replace(int(m_address - RamBase), length, data);
        m_writes.append({m_address, lengthByte, data});
        send(Ack);
        return;
    }
    reject();
}

void SimBootloaderChip::erasePages(const QVector<int> &pages)
{
    for (const int p : pages) {
        // Page p starts at p * m_pageSize from the start of flash.
        m_flash.replace(p * m_pageSize, m_pageSize, QByteArray(m_pageSize, char(0xFF)));
        m_erasedPages.append(p);
    }
}

void SimBootloaderChip::eraseAll()
{
    m_flash.fill(char(0xFF));
}

void SimBootloaderChip::restart()
{
    m_state = State::AwaitingSync;
    m_phase = Phase::Opcode;
    m_buffer.clear();
    ++m_restarts;
    // Each restart re-arms the swallow, so it drops one byte per restart.
    m_swallowNext = m_restartSwallows;
    // A negative noise byte means no noise; otherwise the byte follows after its delay.
    if (m_noiseByte >= 0)
        send(quint8(m_noiseByte), m_noiseDelayUs);
}

void SimBootloaderChip::powerCycle()
{
    // A power cycle clears RAM; flash and option settings persist.
    m_ram.fill(char(0));
    restart();
}

void SimBootloaderChip::setRestartNoise(int byte, qint64 delayUs)
{
    m_noiseByte = byte;
    // Negative delays become 0, which merges the noise into a pending piece.
    m_noiseDelayUs = qMax<qint64>(0, delayUs);
}

QByteArray SimBootloaderChip::flash(quint32 address, int length) const
{
    if (!inFlash(address, length))
        return QByteArray();
    return m_flash.mid(int(address - FlashBase), length);
}

void SimBootloaderChip::setFlash(quint32 address, const QByteArray &bytes)
{
    // An out-of-range write is ignored without error.
    if (inFlash(address, bytes.size()))
        m_flash.replace(int(address - FlashBase), bytes.size(), bytes);
}

QByteArray SimBootloaderChip::optionBytes() const
{
    // each option word: value in the low half, its complement in the high half
    QByteArray o(OptionBytesSize, char(0));
    // Example: 0x8070 at offset 4 gives bytes 70 80 8F 7F.
    auto word = [&o](int at, quint16 value) {
        o[at] = char(value & 0xFF);
        o[at + 1] = char(value >> 8);
        o[at + 2] = char(~value & 0xFF);
        o[at + 3] = char((~value >> 8) & 0xFF);
    };
    word(0, m_rdp);
    word(4, 0x8070);
    // The 32-bit sector mask is split across two option words, the low sectors first.
    word(8, quint16(m_wrp & 0xFFFF));
    word(12, quint16(m_wrp >> 16));
    for (int at = 16; at < OptionBytesSize; at += 4)
        word(at, 0);
    return o;
}

void SimBootloaderChip::setSmallPages(bool on)
{
    // The product ID changes with the page size, so Get ID reports which layout is set.
    m_pageSize = on ? SmallPageSize : DefaultPageSize;
    m_productId = on ? SmallPageProductId : DefaultProductId;
}

void SimBootloaderChip::setReadProtected(bool on)
{
    m_rdp = on ? RdpLevel1 : RdpLevel0;
}

int SimBootloaderChip::countOf(quint8 code) const
{
    // Counts every started command, including silent ones and ones rejected by read protection.
    return int(std::count(m_commands.cbegin(), m_commands.cend(), code));
}

void SimBootloaderChip::clearLogs()
{
    m_commands.clear();
    m_writes.clear();
    m_erasedPages.clear();
    // Only the logs are cleared; flash, RAM and protection stay as they are.
    m_restarts = 0;
    m_flashWrites = 0;
}

quint8 SimBootloaderChip::xorOf(const QByteArray &bytes)
{
    quint8 x = 0;
    for (const char c : bytes)
        x ^= quint8(c);
    return x;
}

quint32 SimBootloaderChip::addressOf(const QByteArray &bytes)
{
    return (quint32(quint8(bytes.at(0))) << 24) | (quint32(quint8(bytes.at(1))) << 16) |
           (quint32(quint8(bytes.at(2))) << 8) | quint8(bytes.at(3));
}

bool SimBootloaderChip::inFlash(quint32 address, int length) const
{
    // 64-bit sums keep an address near 0xFFFFFFFF plus a length from wrapping into range.
    return address >= FlashBase &&
           quint64(address) + quint64(length) <= quint64(FlashBase) + FlashSize;
}

bool SimBootloaderChip::inRam(quint32 address, int length) const
{
    return address >= RamBase && quint64(address) + quint64(length) <= quint64(RamBase) + RamSize;
}

bool SimBootloaderChip::readable(quint32 address, int length) const
{
    // The option area can be read, but write and Go check only flash and RAM.
    const bool options =
        address >= OptionBytesBase &&
        quint64(address) + quint64(length) <= quint64(OptionBytesBase) + OptionBytesSize;
    return inFlash(address, length) || inRam(address, length) || options;
}

bool SimBootloaderChip::pageProtected(int page) const
{
    // A page takes the protection bit of the sector holding its first byte; with pages a quarter
    // of a sector, pages 0 to 3 share bit 0.
    return (m_wrp >> (page * m_pageSize / SectorSize)) & 1u;
}
