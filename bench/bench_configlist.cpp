// The configuration list at production scale: 10,000 configurations over 50
// models, and an import of 10,000 configurations into one model. Prints the
// time of each operation (best of a few runs) and the file sizes.
#include "configtext.h"
#include "knownconfigs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

// Builds one configuration numbered n: each key of ConfigText::keyOrder gets (n*7 + k*13) % 10000,
// so n=1, k=2 gives 33, and the description carries n itself, which keeps configurations with
// different n apart.
QJsonObject configuration(const QString &model, int n)
{
    const QStringList &keys = ConfigText::keyOrder();
    QJsonObject o;
    for (int k = 0; k < keys.size(); ++k)
        o.insert(keys.at(k), QString::number((n * 7 + k * 13) % 10000));
    o.insert(QStringLiteral("desCription"), QStringLiteral("Stock configuration %1").arg(n));
    o.insert(QStringLiteral("engineering"), QStringLiteral("Factory"));
    o.insert(QStringLiteral("range"), QStringLiteral("High"));
    o.insert(QStringLiteral("voltRange"), QStringLiteral("32 to 42"));
    o.insert(QStringLiteral("type"), model);
    return o;
}

QString modelName(int m)
{
    // Pads 10+m to two digits and adds 700+m*10, so m=3 gives "VQD13W-730-42"; each m from 0 to 49
    // yields its own name.
    return QStringLiteral("VQD%1W-%2-42").arg(10 + m, 2, 10, QLatin1Char('0')).arg(700 + m * 10);
}

// Best of `runs`, in milliseconds.
double timeIt(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    // The huge start means the first run always sets best; prepare runs outside the timed stretch.
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void row(const char *what, double ms, double targetMs)
{
    // "ok" only when ms is strictly below the target.
    std::printf("%-52s %9.3f ms   (target < %.0f ms) %s\n", what, ms, targetMs,
                ms < targetMs ? "ok" : "OVER");
}

void row(const char *what, double ms)
{
    std::printf("%-52s %9.3f ms\n", what, ms);
}

QByteArray importFile(const QString &model, int count, int offset)
{
    // main passes offset 1000000, so these descriptions never match the list's, whose numbers run
    // 0 to 9999.
    QJsonArray arr;
    for (int i = 0; i < count; ++i)
        arr.append(configuration(model, offset + i));
    return QJsonDocument(arr).toJson();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The run works in a temporary folder made current, and the folder is removed when dir goes
    // out of scope.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const int models = 50;
    const int perModel = 200;

    // The list file, written by the list itself.
    {
        KnownConfigs build;
        // n = m*200 + i covers 0 to 9999 once each, 10,000 configurations in all.
        for (int m = 0; m < models; ++m)
            for (int i = 0; i < perModel; ++i)
                build.addJsonConfig(configuration(modelName(m), m * perModel + i));
        build.saveList();
    }
    std::printf("list: %d configurations over %d models, file %.1f MB\n\n", models * perModel,
                models, QFileInfo(KnownConfigs::localListPath()).size() / 1e6);

    const auto nothing = [] {};
    // The object is built and destroyed inside the lambda, so every one of the 5 runs reads the
    // file afresh.
    const double load = timeIt(5, nothing, [] { KnownConfigs list; });
    row("load (construct, read and parse the file)", load, 200);

    KnownConfigs list;
    const double save = timeIt(5, nothing, [&] { list.saveList(); });
    row("save (render and write the whole list)", save, 200);

    int m = 0;
    // With runs equal to models, m++ % models visits each model once; the best of the 50 is
    // printed.
    const double switching = timeIt(
        models, nothing, [&] { (void)list.configsForModel(list.models().at(m++ % models)); });
    row("switch model (the configurations of one model)", switching, 200);

    const QUrl allUrl = QUrl::fromLocalFile(dir.filePath(QStringLiteral("all.json")));
    const double exportAll = timeIt(5, nothing, [&] { list.exportConfig(allUrl); });
    row("export all (allConfigsJson to a file)", exportAll, 200);

    // Each run drops one more configuration of model 3, so after 5 runs it holds 195.
    const double edit = timeIt(5, nothing, [&] {
        QJsonArray arr = list.configsForModel(modelName(3));
        arr.removeFirst();
        list.editModelConfigs(modelName(3), arr);
    });
    row("edit one model (replace, save, reload)", edit);

    // Import of 10,000 configurations into one model the list already holds;
    // the new array is asked for at the end, as the view does.
    const QString target = modelName(7);
    std::printf("\nimport into one model (already holding %d):\n", perModel);
    double import10k = 0;
    for (int n : {2500, 5000, 10000, 20000}) {
        const QString file = dir.filePath(QStringLiteral("import-%1.json").arg(n));
        writeFile(file, importFile(target, n, 1000000));
        QScopedPointer<KnownConfigs> fresh;
        // A fresh list is built before each of the 3 runs, outside the timing, so every run
        // imports into the same saved list.
        const double ms = timeIt(
            3, [&] { fresh.reset(new KnownConfigs); },
            [&] {
                fresh->importJsonFile(QUrl::fromLocalFile(file));
                (void)fresh->configsForModel(target);
            });
        // ms*1000/n: for example 500 ms for 10,000 gives 50 us each.
        std::printf("  %6d configurations %9.1f ms  (%.2f us each)\n", n, ms, ms * 1000 / n);
        // Only the 10,000 pass feeds the row judged against 1000 ms.
        if (n == 10000)
            import10k = ms;
    }
    row("import 10,000 into one model", import10k, 1000);
    // The same file again: every one is a duplicate.
    {
        const QString file = dir.filePath(QStringLiteral("import-10000.json"));
        KnownConfigs again;
        // One untimed import first, so each timed run meets only configurations already held.
        again.importJsonFile(QUrl::fromLocalFile(file));
        const double dup =
            timeIt(3, nothing, [&] { again.importJsonFile(QUrl::fromLocalFile(file)); });
        row("import the same 10,000 again (all duplicates)", dup, 1000);
    }
    return 0;
}
