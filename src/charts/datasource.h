#pragma once

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVector>

QT_BEGIN_NAMESPACE
namespace QtCharts
{
class QAbstractSeries;
}
QT_END_NAMESPACE

// Chart data for the driver program editor: the mains waveform pieces a
// phase-cut dimmer lets through, a reference curve, and the dimmer database.
class DataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray jsonstring READ jsonstring WRITE setJsonstring NOTIFY jsonstringChanged)
    Q_PROPERTY(QStringList dimmers READ dimmers WRITE setDimmers NOTIFY dimmersChanged)

public:
    static constexpr double Amplitude = 169.706; // peak of a 120 V RMS sine
    static constexpr double ClosingValue = 2.078299096961007e-14;

    explicit DataSource(QObject *parent = nullptr);

    QJsonArray jsonstring() const { return m_jsonstring; }
    QStringList dimmers() const { return m_dimmers; }
    QList<uint> dimmerIds() const { return m_dimmerIds; }
    const QList<QVector<QPointF>> &seriesList() const { return m_seriesList; }
    const QVector<QPointF> &curvePoints() const { return m_curvePoints; }

    // The database lines of a text, as the constructor reads "tconfig-ids.dat".
    void loadDimmers(const QByteArray &text);

signals:
    void jsonstringChanged(QJsonArray jsonstring);
    void dimmersChanged(QStringList dimmers);

public slots:
    void generateData(int type, double cutoff, bool create);
    void generateData(int type, double cutHi, double cutLo, bool create, bool leadingEdge = true);
    void generateData();
    void update(QtCharts::QAbstractSeries *useries, int idx);
    void update(QtCharts::QAbstractSeries *series);
    ushort getCmbIndex(ushort val);
    void setJsonstring(QJsonArray a);
    void setDimmers(QStringList l);

private:
    void store(int type, const QVector<QPointF> &points, bool create);

    QList<QVector<QPointF>> m_seriesList;
    QVector<QPointF> m_curvePoints;
    QJsonArray m_jsonstring;
    QStringList m_dimmers;
    QList<uint> m_dimmerIds;
};
