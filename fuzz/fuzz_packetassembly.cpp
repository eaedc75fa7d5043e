// Drives packet assembly with random chunks, down to single bytes: it must
// never crash, and the receive buffer must stay bounded.
#include "grouppayloads.h"
#include "tulserial.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TULSerial *link = new TULSerial;
    static QByteArray lastPacket;
    static bool connected = false;
    if (!connected) {
        QObject::connect(link, &TULSerial::packetDataChanged, [] {
            lastPacket = link->getPacketData();
            // everything a receiver reads from a packet must be in range
            (void)GroupPayloads::responseText(lastPacket);
            (void)GroupPayloads::responseData(lastPacket);
        });
        connected = true;
    }
    size_t pos = 0;
    while (pos < size) {
        // the first byte of every chunk gives its length (1..16)
        const size_t len = size_t(data[pos] % 16) + 1;
        ++pos;
        const size_t n = std::min(len, size - pos);
        if (n == 0)
            break;
        link->receiveChunk(QByteArray(reinterpret_cast<const char *>(data + pos), int(n)));
        pos += n;
        if (link->pendingBytes().size() > TULSerial::MaxPendingBytes + 16)
            std::abort();
    }
    return 0;
}
