// The HEX reader on arbitrary bytes: never crashes, and what it returns is
// either 0 or the size of the image it built from at most half the input.

#include "hexreader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&input);
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    HexReader reader;
    const int result = reader.read(&buffer);
    if (result != 0 && result != reader.image().size())
        __builtin_trap();
    if (reader.image().size() > input.size() / 2)
        __builtin_trap();
    return 0;
}
