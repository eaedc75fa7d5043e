/*
 * File helpers for tests; driver file paths come from the build-time NUV_SIM_DRIVERS_DIR macro.
 */
#include "testfiles.h"

#include <QFile>
#include <QtTest>

namespace TestFiles
{

QString driverFile(const QString &name)
{
    return QStringLiteral(NUV_SIM_DRIVERS_DIR "/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failing QVERIFY only returns from this helper, so the caller goes on running.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

} // namespace TestFiles
