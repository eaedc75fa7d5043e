// Feeds arbitrary bytes to the binary configuration file reader: it must never
// crash or allocate for sizes the data cannot hold, a refusal must leave no
// records and give a reason, and whatever it accepts must write back to the
// same bytes and read back to the same records.
#include "configfile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer in(&bytes);
    QString error;
    QList<ConfigRecord> records{ConfigRecord()};
    if (!ConfigFile::readConfigFile(error, &in, records)) {
        if (!records.isEmpty() || error.isEmpty() || in.isOpen())
            std::abort();
        return 0;
    }
    if (!error.isEmpty())
        std::abort();

    QBuffer out;
    if (!ConfigFile::writeConfigFile(error, &out, records))
        std::abort();
    // Trailing bytes after the last record are not part of the file's content.
    if (out.data() != bytes.left(out.data().size()))
        std::abort();
    QByteArray written = out.data();
    QBuffer again(&written);
    QList<ConfigRecord> back;
    if (!ConfigFile::readConfigFile(error, &again, back) || back != records)
        std::abort();
    return 0;
}
