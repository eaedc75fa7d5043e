// Feeds arbitrary bytes to the configuration list as an imported file, as the
// list file itself, as a configuration line and as an edited array. Nothing
// may crash, nothing held may be lost, a list file that is not taken must not
// be written over, and one that is taken must save to a file that loads again.
#include "configtext.h"
#include "knownconfigs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

const QString kHeld = QStringLiteral("HELD-MODEL");

QJsonObject heldConfig()
{
    return QJsonObject{{"type", kHeld}, {"desCription", "held"}, {"engineering", "Factory"}};
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(data) == data.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool holdsHeld(const KnownConfigs &list)
{
    return list.configsForModel(kHeld).contains(heldConfig());
}

void clearWorkDir()
{
    for (const QString &f : QDir::current().entryList(QDir::Files | QDir::Hidden))
        QFile::remove(f);
}

void run(int mode, const QByteArray &bytes);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The list lives in the working directory: a private one for each input,
    // and the fuzzer's own back afterwards (it reads its corpus relative to it).
    static QTemporaryDir *dir = [] {
        // the diagnostics of refused files would only slow the run down
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return new QTemporaryDir;
    }();
    if (size == 0)
        return 0;
    const QString fuzzerDir = QDir::currentPath();
    QDir::setCurrent(dir->path());
    clearWorkDir();
    run(data[0] % 4, QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    QDir::setCurrent(fuzzerDir);
    return 0;
}

namespace
{

void run(int mode, const QByteArray &bytes)
{

    KnownConfigs list;
    check(list.addJsonConfig(heldConfig()));
    const QStringList models = list.models();

    switch (mode) {
    case 0: { // an imported file, binary first, then JSON
        writeFile(QStringLiteral("import.ecfg"), bytes);
        list.importConfigFile(QUrl(QStringLiteral("import.ecfg")));
        check(holdsHeld(list));
        check(!QFile::exists(KnownConfigs::localListPath()));
        break;
    }
    case 1: { // the list file
        const QString path = KnownConfigs::localListPath();
        writeFile(path, bytes);
        if (!list.loadLocalList()) {
            check(list.models() == models && holdsHeld(list));
            check(!list.saveList());
            check(readFile(path) == bytes);
        } else {
            check(list.saveList());
            KnownConfigs reread;
            check(holdsHeld(list) || QJsonDocument::fromJson(bytes).object().contains(kHeld));
            for (const QString &m : list.models())
                check(list.configsForModel(m).isEmpty() || reread.models().contains(m));
            for (const QString &m : reread.models())
                check(reread.configsForModel(m).size() == list.configsForModel(m).size());
        }
        break;
    }
    case 2: { // a configuration line
        const QString line = QString::fromUtf8(bytes);
        const bool added = list.addConfig(line);
        check(!added || line.count(QLatin1Char(',')) == ConfigText::KeyCount - 1);
        check(holdsHeld(list));
        break;
    }
    case 3: { // an edited array handed back by the view
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        const QJsonArray arr = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        list.setModelConfigs(arr, QStringLiteral("OTHER"));
        check(holdsHeld(list));
        list.saveList();
        KnownConfigs reread;
        check(holdsHeld(reread));
        break;
    }
    }
}

} // namespace
