/*
 * Supplies the QML chart editor with point series and the dimmer list. generateData builds a
 * waveform piece for each series type, and store places it in m_seriesList, from which update
 * copies it into a chart series. The constructor builds types 0, 1 and 2 in that order, so index
 * and type agree. loadDimmers reads comma-separated lines into parallel label and id lists plus
 * JSON records, and emits both change signals.
 */
#include "datasource.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QFile>
#include <QJsonObject>
#include <QXYSeries>

#include <cmath>

using namespace QtCharts;

namespace
{
constexpr double DegToRad = 0.017453292519943295;
// This is half of DegToRad, so as x runs from 0 to 719 the sine argument x * FullCycle covers one
// full cycle.
constexpr double FullCycle = 0.008726646259971648;
constexpr int Steps = 60;
constexpr int MaxWavePoints = 100000;

double mains(double degrees)
{
    return DataSource::Amplitude * std::sin(degrees * DegToRad);
}

// Keys for the nine fields of a full database line, in field order.
const char *const kKeys[9] = {"id",    "mfr",    "mdl",   "minPerc", "spmin",
                              "spmax", "shdoff", "shdon", "leading"};
} // namespace

DataSource::DataSource(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QAbstractSeries *>();
    qRegisterMetaType<QAbstractAxis *>();
    QFile file(QStringLiteral("tconfig-ids.dat"));
    m_dimmerIds.clear();
    if (file.open(QIODevice::ReadOnly))
        loadDimmers(file.readAll());
    m_seriesList.reserve(5);
    generateData(0, 0.0, true);
    generateData(1, 45.0, true);
    generateData(2, 90.0, true);
}

void DataSource::loadDimmers(const QByteArray &text)
{
    m_dimmerIds.clear();
    QStringList labels;
    QJsonArray records;
    int pos = 0;
    while (pos < text.size()) {
        int end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1; // the line keeps its terminator
        QByteArray raw = text.mid(pos, end - pos);
        pos = end;
        // Everything from a NUL byte on is dropped from the line.
        const int zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        const QString line = QString::fromLatin1(raw);
        if (line.size() < 3)
            continue;
        const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // without manufacturer and model there is no label: keep the lists parallel
        if (fields.size() < 3)
            continue;
        labels << fields.at(1) + QStringLiteral(" - ") + fields.at(2);
        bool ok = false;
        // The id is read as hexadecimal, so "1A" gives 26. An unreadable id is stored as 0, which
        // keeps labels and ids at the same index.
        const uint id = fields.at(0).trimmed().toUInt(&ok, 16);
        m_dimmerIds << (ok ? id : 0u);
        // Only lines with exactly nine fields become JSON records, so the records need not line up
        // with the labels.
        if (fields.size() == 9) {
            QJsonObject record;
            for (int i = 0; i < 9; ++i)
                record.insert(QLatin1String(kKeys[i]), fields.at(i));
            records.append(record);
        }
    }
    m_jsonstring = records;
    emit jsonstringChanged(m_jsonstring);
    if (labels != m_dimmers)
        m_dimmers = labels;
    emit dimmersChanged(m_dimmers);
}

void DataSource::store(int type, const QVector<QPointF> &points, bool create)
{
    if (create) {
        // With create the points are appended whatever the type, so callers must create types in
        // index order.
        m_seriesList.append(points);
        return;
    }
    // a series that does not exist yet is created at its place
    while (type >= m_seriesList.size() && type >= 0 && type < 16)
        m_seriesList.append(QVector<QPointF>());
    if (type >= 0 && type < m_seriesList.size())
        m_seriesList[type] = points;
}

void DataSource::generateData(int type, double cutoff, bool create)
{
    QVector<QPointF> p;
    if (type == 0) {
        p.reserve(720);
        for (int x = 0; x < 720; ++x)
            p.append(QPointF(x, Amplitude * std::sin(x * FullCycle)));
    } else if (type == 1) {
        if (cutoff > 0) {
            p.append(QPointF(0, 0));
            // The piece runs in sixty equal steps from 0 up to the cutoff, then adds the cutoff
            // itself. A cutoff of 45 gives step 0.75, points 0, 0.75 … 44.25 and then 45: 61
            // points in all.
            const double step = cutoff / Steps;
            for (int i = 1;; ++i) {
                const double x = i * step;
                if (!(x < cutoff))
                    break;
                p.append(QPointF(x, mains(x)));
            }
        }
        p.append(QPointF(cutoff, mains(cutoff)));
    } else if (type == 2) {
        // The piece runs from the cutoff to 180 in sixty steps and is closed by a point at 180. A
        // cutoff of 90 gives 90, 91.5 … 178.5, then 180.
        const double step = (180.0 - cutoff) / Steps;
        if (float(cutoff) < 180.0f && step > 0) {
            for (int i = 0;; ++i) {
                const double x = cutoff + i * step;
                if (!(x < 180.0))
                    break;
                p.append(QPointF(x, mains(x)));
            }
        }
        p.append(QPointF(180.0, ClosingValue));
    }
    store(type, p, create);
}

void DataSource::generateData(int type, double cutHi, double cutLo, bool create, bool leadingEdge)
{
    QVector<QPointF> p;
    if (type == 0) {
        p.reserve(360);
        for (int x = 0; x < 360; ++x)
            p.append(QPointF(x, mains(x)));
    } else if (type == 1 || type == 2) {
        // A leading edge runs from cutHi to cutLo and a trailing edge the other way; type 2 is the
        // same span moved by 180 degrees.
        double a = leadingEdge ? cutHi : cutLo;
        double b = leadingEdge ? cutLo : cutHi;
        if (type == 2) {
            a = double(float(a)) + 180.0;
            b = double(float(b)) + 180.0;
        }
        if (a < b && std::isfinite(a) && std::isfinite(b)) {
            double x = a;
            // a whole degree per point; a span beyond any waveform is cut short
            for (int n = 0; n < MaxWavePoints; ++n) {
                p.append(QPointF(x, mains(x)));
                // One point is placed per whole degree, the last one below b. With a = 30 and b =
                // 33.5 this gives 30, 31, 32, 33, then 33 again from the duplicated last point.
                if (x + 1 >= b)
                    break;
                x += 1;
            }
            p.append(p.last());
        } else {
            // An empty, reversed or non-finite span leaves a single point at the origin.
            p.append(QPointF(0, 0));
        }
    }
    store(type, p, create);
}

void DataSource::generateData()
{
    m_curvePoints.clear();
    for (int x = 0; x <= 10; ++x)
        m_curvePoints.append(QPointF(x, std::log(double(x))));
}

void DataSource::update(QAbstractSeries *useries, int idx)
{
    auto *xy = qobject_cast<QXYSeries *>(useries);
    // Series that are not XY series, and indexes outside the stored list, are ignored.
    if (!xy || idx < 0 || idx >= m_seriesList.size())
        return;
    xy->replace(m_seriesList.at(idx));
}

void DataSource::update(QAbstractSeries *series)
{
    auto *xy = qobject_cast<QXYSeries *>(series);
    if (xy)
        xy->replace(m_curvePoints);
}

ushort DataSource::getCmbIndex(ushort val)
{
    int i = m_dimmerIds.indexOf(val);
    // An unknown id falls back to the entry with id 65535. If neither is listed, the -1 from
    // indexOf becomes 65535 as a ushort.
    if (i < 0)
        i = m_dimmerIds.indexOf(65535u);
    return ushort(i);
}

void DataSource::setJsonstring(QJsonArray a)
{
    m_jsonstring = a;
    emit jsonstringChanged(a);
}

void DataSource::setDimmers(QStringList l)
{
    // The signal is emitted even when the list is unchanged.
    if (l != m_dimmers)
        m_dimmers = l;
    emit dimmersChanged(m_dimmers);
}
