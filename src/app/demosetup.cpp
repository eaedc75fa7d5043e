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

QStringList DemoSetup::lotBarcodes()
{
    return {QStringLiteral("VQWB82405D00101"), QStringLiteral("VQWB82405D00102"),
            QStringLiteral("VQWB82405D00102"), QStringLiteral("VQWB82405D00103"),
            QStringLiteral("VQWB82405D00104"), QStringLiteral("VQWB82405D00105")};
}

QStringList DemoSetup::writeLotDrivers(const QString &dir, QString *error)
{
    QFile in(QStringLiteral(":/QML/demo/demo-driver.json"));
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the demo driver is missing from the resources");
        return {};
    }
    QJsonObject driver = QJsonDocument::fromJson(in.readAll()).object();
    QStringList files;
    const QStringList barcodes = lotBarcodes();
    for (int i = 0; i < barcodes.size(); ++i) {
        driver.insert(QStringLiteral("barcode"), barcodes.at(i));
        const QString name = QDir(dir).filePath(QStringLiteral("lot-driver-%1.json").arg(i + 1));
        QSaveFile out(name);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(driver).toJson()) < 0 ||
            !out.commit()) {
            *error =
                QStringLiteral("cannot write ") + name + QStringLiteral(": ") + out.errorString();
            return {};
        }
        files << name;
    }
    return files;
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
