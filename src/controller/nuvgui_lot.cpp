// Starting a lot at this station, or handing it over to a satellite station.
#include "nuvgui.h"

#include "filesaver.h"
#include "logcategories.h"
#include "userdialogs.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QUdpSocket>

namespace
{
constexpr quint16 SatellitePort = 45454;

QByteArray satelliteJson(QJsonObject jo, const QString &id, short qty)
{
    jo.insert(QStringLiteral("LotID"), id);
    jo.insert(QStringLiteral("Quantity"), QString::number(qty));
    return QJsonDocument(jo).toJson(QJsonDocument::Indented);
}
} // namespace

void NUVGUI::configLot(QJsonObject jo, QString id, short qty, short sl)
{
    m_fixture->readyForLot();
    if (qty <= 0)
        return;
    if (sl == 0) {
        // the engineering choice is set on the fixture shown; the lot starts at
        // the station's own fixture, and every fixture writes it alike with it
        if (m_shown != m_fixture)
            m_fixture->setAllowedToEditEngParams(m_shown->allowedToEditEngParams());
        m_fixture->startLot(jo, id, qty);
        return;
    }
    satelliteHandover(jo, id, qty, sl);
}

void NUVGUI::satelliteHandover(const QJsonObject &jo, const QString &id, short qty, short sl)
{
    if (sl == 1) {
        const QByteArray json = satelliteJson(jo, id, qty);
        const qint64 sent =
            m_udpSocket->writeDatagram(json, QHostAddress::Broadcast, SatellitePort);
        if (sent != json.size())
            qCDebug(lcController) << "satellite datagram not sent:" << m_udpSocket->errorString();
        emit invalidStockConfigValues();
        return;
    }
    if (sl != 2)
        return;
    const QString folder = UserDialogs::instance()->existingDirectory(
        QStringLiteral("Select USB Drive To Write Satellite Config"), QDir::currentPath());
    if (folder.isEmpty()) {
        emit invalidStockConfigValues();
        return;
    }
    const QString dir = folder + QStringLiteral("/NUVConfig");
    QDir().mkpath(dir);
    // the satellite reads this file: write it whole or not at all
    const QString path = dir + QStringLiteral("/.ecfg");
    QString why;
    if (FileSaver::save(path, satelliteJson(jo, id, qty), &why) == FileSaver::Result::Failed)
        reportSaveFailure(QStringLiteral("Satellite file"), path, why);
    emit invalidStockConfigValues();
}
