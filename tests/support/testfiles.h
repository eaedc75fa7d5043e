#pragma once

#include <QByteArray>
#include <QString>

// Files the tests read and write.
namespace TestFiles
{
// A driver file of the simulator's (tools/sim/drivers).
QString driverFile(const QString &name);
// The whole file; empty when it cannot be read.
QByteArray readAll(const QString &path);
// Replaces the file by `data`; a failure fails the running test.
void writeAll(const QString &path, const QByteArray &data);
} // namespace TestFiles
