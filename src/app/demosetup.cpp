#include "demosetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace
{
const char *const ListName = "ConfigurationList.json";

bool copyResource(const QString &resource, const QString &target, QString *error)
{
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + resource;
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit()) {
        *error =
            QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}
} // namespace

QString DemoSetup::barcode(int n)
{
    // serial numbers of a six-driver round: the second comes again as the fourth
    // (right after itself it would be the same driver, still in the adapter)
    static const int InRound[] = {1, 2, 3, 2, 4, 5};
    // five digits: after about 100,000 drivers the numbers start over
    const int round = (n / 6) % 19000;
    return QStringLiteral("VQWB82405D%1")
        .arg(100 + 5 * round + InRound[n % 6], 5, 10, QLatin1Char('0'));
}

QString DemoSetup::writeDriver(const QString &dir, const QString &barcode, QString *error)
{
    QFile in(QStringLiteral(":/QML/demo/demo-driver.json"));
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the demo driver is missing from the resources");
        return QString();
    }
    QJsonObject driver = QJsonDocument::fromJson(in.readAll()).object();
    driver.insert(QStringLiteral("barcode"), barcode);
    const QString name = QDir(dir).filePath(QStringLiteral("driver-%1.json").arg(barcode));
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(driver).toJson()) < 0 ||
        !out.commit()) {
        *error = QStringLiteral("cannot write ") + name + QStringLiteral(": ") + out.errorString();
        return QString();
    }
    return name;
}

bool DemoSetup::hasConfigurationList(const QString &dir)
{
    // a folder, FIFO or the like under the name is not a list, but it is the
    // user's: the demo leaves that working folder alone as well
    return QFileInfo::exists(QDir(dir).filePath(QString::fromLatin1(ListName)));
}

bool DemoSetup::writeSampleList(const QString &dir, QString *error)
{
    return copyResource(QStringLiteral(":/QML/demo/SampleConfigurations.json"),
                        QDir(dir).filePath(QString::fromLatin1(ListName)), error);
}
