#include "configfile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace
{

void writeRecord(QDataStream &s, const ConfigRecord &r)
{
    s << r.model();
    // 16-bit values travel through the signed operator, bit for bit.
    for (quint16 v : {r.oprVolt(), r.oprCurr(), r.lowMaxVolt(), r.ntcFunc(), r.ntcRel(), r.ntcTop(),
                      r.ntcBot(), r.ntcMin()})
        s << qint16(v);
    s << r.offsCurr() << r.offsVolt();
    for (quint16 v : {r.softStartCurr(), r.softStartVolt(), r.rstDlyCurr(), r.rstDlyVolt(),
                      r.thermalStbyDly(), r.dimmerStbyDly(), r.dimSlewRate(), r.range()})
        s << qint16(v);
    for (quint32 v :
         {r.xferAnalogFunctionNum(), r.xferAnalogOutputMin(), r.xferAnalogSetpointMin(),
          r.xferAnalogSetpointMax(), r.xferAnalogShutdownOff(), r.xferAnalogShutdownOn(),
          r.xferTriacFunctionNum(), r.xferTriacOutputMin(), r.xferTriacSetpointMin(),
          r.xferTriacSetpointMax(), r.xferTriacShutdownOff(), r.xferTriacShutdownOn()})
        s << qint32(v);
}

// The model text, checked against what is left before anything is allocated.
bool readModel(QDataStream &s, QIODevice *device, QString &model)
{
    quint32 bytes = 0;
    s >> bytes;
    if (s.status() != QDataStream::Ok)
        return false;
    if (bytes == 0xFFFFFFFFu) {
        model = QString();
        return true;
    }
    const qint64 left = device->bytesAvailable() - (ConfigFile::MinRecordSize - 4);
    if ((bytes & 1u) || qint64(bytes) > left) {
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QByteArray raw(int(bytes), Qt::Uninitialized);
    if (s.readRawData(raw.data(), raw.size()) != raw.size()) {
        s.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    model.resize(raw.size() / 2);
    QChar *out = model.data();
    const uchar *in = reinterpret_cast<const uchar *>(raw.constData());
    for (int i = 0; i < model.size(); ++i)
        out[i] = QChar(qFromBigEndian<quint16>(in + 2 * i));
    return true;
}

bool readRecord(QDataStream &s, QIODevice *device, ConfigRecord &r)
{
    QString model;
    if (!readModel(s, device, model))
        return false;
    r.setModel(model);
    qint16 w[18];
    for (qint16 &v : w)
        s >> v;
    qint32 x[12];
    for (qint32 &v : x)
        s >> v;
    if (s.status() != QDataStream::Ok)
        return false;
    r.setOprVolt(quint16(w[0]));
    r.setOprCurr(quint16(w[1]));
    r.setLowMaxVolt(quint16(w[2]));
    r.setNtcFunc(quint16(w[3]));
    r.setNtcRel(quint16(w[4]));
    r.setNtcTop(quint16(w[5]));
    r.setNtcBot(quint16(w[6]));
    r.setNtcMin(quint16(w[7]));
    r.setOffsCurr(w[8]);
    r.setOffsVolt(w[9]);
    r.setSoftStartCurr(quint16(w[10]));
    r.setSoftStartVolt(quint16(w[11]));
    r.setRstDlyCurr(quint16(w[12]));
    r.setRstDlyVolt(quint16(w[13]));
    r.setThermalStbyDly(quint16(w[14]));
    r.setDimmerStbyDly(quint16(w[15]));
    r.setDimSlewRate(quint16(w[16]));
    r.setRange(quint16(w[17]));
    r.setXferAnalogFunctionNum(quint32(x[0]));
    r.setXferAnalogOutputMin(quint32(x[1]));
    r.setXferAnalogSetpointMin(quint32(x[2]));
    r.setXferAnalogSetpointMax(quint32(x[3]));
    r.setXferAnalogShutdownOff(quint32(x[4]));
    r.setXferAnalogShutdownOn(quint32(x[5]));
    r.setXferTriacFunctionNum(quint32(x[6]));
    r.setXferTriacOutputMin(quint32(x[7]));
    r.setXferTriacSetpointMin(quint32(x[8]));
    r.setXferTriacSetpointMax(quint32(x[9]));
    r.setXferTriacShutdownOff(quint32(x[10]));
    r.setXferTriacShutdownOn(quint32(x[11]));
    return true;
}

} // namespace

QByteArray ConfigFile::magic()
{
    return QByteArray("TUL_NUV_Config File\n\x5E\x1F\xCA\x11\x55", MagicSize);
}

QString ConfigFile::magicMissingText()
{
    return QStringLiteral("Our magic number is magically missing... \nThis doesn't appear to be "
                          "RORARAZIRI. Not sure how to proceed from here!!");
}

QString ConfigFile::versionMismatchText(qint16 actual)
{
    return QStringLiteral("Failed to read data due to File format version "
                          "mismatch\nactualFileVersion = %1 and fileVersion = %2")
        .arg(actual)
        .arg(FileVersion);
}

QString ConfigFile::corruptionText()
{
    return QStringLiteral(" Possible data corruption or Unrecognizable data encountered!");
}

bool ConfigFile::writeConfigFile(QString &error, QIODevice *device,
                                 const QList<ConfigRecord> &records)
{
    error.clear();
    if (!device->open(QIODevice::WriteOnly)) {
        error = device->errorString();
        return false;
    }
    QDataStream s(device);
    s.setVersion(StreamVersion);
    const QByteArray m = magic();
    s.writeRawData(m.constData(), m.size());
    s << FileVersion << quint32(records.size());
    for (const ConfigRecord &r : records)
        writeRecord(s, r);

    // A full disk must not pass for a written file.
    bool ok = s.status() == QDataStream::Ok;
    if (auto *save = qobject_cast<QSaveFile *>(device)) {
        // bytes still buffered are only known to be written once flushed:
        // commit would rename the file in place even if its own flush failed
        ok = ok && save->flush();
        if (ok) {
            ok = save->commit(); // a failed commit closes the file and drops its temporary
            if (!ok)
                error = device->errorString();
        } else {
            error = device->errorString();
            save->cancelWriting();
            save->commit(); // closes the device and drops the temporary file
        }
    } else {
        if (auto *file = qobject_cast<QFileDevice *>(device))
            ok = file->flush() && ok;
        if (!ok)
            error = device->errorString();
        device->close();
    }
    if (!ok && (error.isEmpty() || error == QLatin1String("Unknown error")))
        error = QStringLiteral("Write failed");
    return ok;
}

bool ConfigFile::readConfigFile(QString &error, QIODevice *device, QList<ConfigRecord> &out)
{
    out.clear();
    error.clear();
    if (!device->open(QIODevice::ReadOnly)) {
        error = device->errorString();
        return false;
    }
    QDataStream s(device);
    s.setVersion(StreamVersion);

    QByteArray m(MagicSize, '\0');
    if (s.readRawData(m.data(), MagicSize) != MagicSize || m != magic()) {
        error = magicMissingText();
        device->close();
        return false;
    }
    qint16 version = 0;
    s >> version;
    if (s.status() == QDataStream::Ok && version != FileVersion) {
        error = versionMismatchText(version);
        device->close();
        return false;
    }

    quint32 count = 0;
    s >> count;
    // A count the remaining bytes cannot hold is refused before any allocation.
    const bool countFits = quint64(count) * MinRecordSize <= quint64(device->bytesAvailable());
    if (s.status() == QDataStream::Ok && countFits) {
        for (quint32 i = 0; i < count; ++i) {
            ConfigRecord r;
            if (!readRecord(s, device, r))
                break;
            out.append(r);
        }
    }
    if (s.status() != QDataStream::Ok || !countFits) {
        out.clear();
        error = corruptionText();
        device->close();
        return false;
    }
    device->close();
    return true;
}

bool ConfigFile::writeConfigFile(QString &error, const QUrl &url,
                                 const QList<ConfigRecord> &records)
{
    QSaveFile file(localPath(url));
    // where no temporary file can be made beside it, a writable file is still written
    file.setDirectWriteFallback(true);
    return writeConfigFile(error, &file, records);
}

bool ConfigFile::readConfigFile(QString &error, const QUrl &url, QList<ConfigRecord> &out)
{
    out.clear();
    error.clear();
    QFile file(localPath(url));
    if (!file.exists())
        return false;
    return readConfigFile(error, &file, out);
}

QString ConfigFile::localPath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    const QString scheme = url.scheme();
    // A plain path may hold "?" or "#", which QUrl took for a query or fragment.
    QString path = url.path();
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    if (scheme.isEmpty())
        return path;
    if (scheme.size() == 1 && scheme.at(0).isLetter())
        return scheme + QLatin1Char(':') + path;
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.path();
}
