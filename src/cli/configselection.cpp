/*
 * Loads a configuration file and picks one configuration from it for the command line. load
 * accepts either the binary configuration format, whose records are turned into the same JSON
 * objects the list holds, or JSON, and keeps every object that names a model. choose then picks by
 * description, by model and position, or the only configuration present. load must run first,
 * since choose only reads what it stored.
 */
#include "configselection.h"

#include "configfile.h"
#include "configrecord.h"
#include "configtext.h"
#include "driverparameters.h"
#include "knownconfigs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{
QString modelOf(const QJsonObject &jo)
{
    return jo.value(QLatin1String("type")).toString();
}

QString descriptionOf(const QJsonObject &jo)
{
    // the list writes "desCription"; hand-made files often say "description"
    const QJsonValue v = jo.value(QLatin1String("desCription"));
    return v.isString() ? v.toString() : jo.value(QLatin1String("description")).toString();
}
} // namespace

QJsonObject ConfigSelection::fromRecordLine(const QString &line)
{
    const QStringList keys = ConfigText::keyOrder();
    // Any value count that differs from the key order, for instance one shifted by a comma inside
    // a value, gives an empty object.
    const QStringList values = line.split(QLatin1Char(','));
    QJsonObject jo;
    if (values.size() != keys.size())
        return jo;
    for (int i = 0; i < keys.size(); ++i)
        jo.insert(keys.at(i), values.at(i));
    return jo;
}

ConfigSelection::Outcome ConfigSelection::load(const QString &path, QString *why)
{
    // Cleared first, so a failed load leaves no configurations from an earlier one.
    m_configs.clear();
    m_binary = false;
    const QFileInfo info(path);
    // a FIFO or a device would block or never end
    if (!info.exists()) {
        *why = QStringLiteral("%1 does not exist").arg(path);
        return Outcome::Unreadable;
    }
    if (!info.isFile()) {
        *why = QStringLiteral("%1 is not a regular file").arg(path);
        return Outcome::Unreadable;
    }
    if (info.size() > MaxFileBytes) {
        *why = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxFileBytes);
        return Outcome::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return Outcome::Unreadable;
    }
    // Reading one byte past the limit catches a file that grew after its size was checked.
    QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileBytes) {
        *why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return Outcome::Unreadable;
    }

    QBuffer buffer(&bytes);
    QString binaryError;
    QList<ConfigRecord> records;
    // The binary format is tried first, and the text is parsed as JSON only if that fails; both
    // errors go into the message.
    if (ConfigFile::readConfigFile(binaryError, &buffer, records)) {
        for (const ConfigRecord &r : records) {
            DriverParameters p;
            r.copyToDriver(p);
            // Each record is written as a configuration line with an empty description and read
            // back through the key order. It then gets its description under the list's key.
            QJsonObject jo = fromRecordLine(ConfigText::configLine(p, QString()));
            jo.insert(QStringLiteral("desCription"), r.description());
            m_configs << jo;
        }
        m_binary = true;
    } else {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError) {
            *why = QStringLiteral("%1 is neither a configuration file (%2) nor JSON (%3)")
                       .arg(path, binaryError, err.errorString());
            return Outcome::Unreadable;
        }
        QJsonArray all;
        if (doc.isArray()) {
            all = doc.array();
        } else {
            // For an object, the arrays under its members are joined in key order; members that
            // are not arrays add nothing.
            const QJsonObject top = doc.object();
            for (auto it = top.begin(); it != top.end(); ++it)
                for (const QJsonValue v : it.value().toArray())
                    all.append(v);
        }
        for (const QJsonValue v : all)
            if (v.isObject() && !modelOf(v.toObject()).isEmpty())
                m_configs << v.toObject();
    }
    if (m_configs.isEmpty()) {
        *why = QStringLiteral("%1 holds no configuration").arg(path);
        return Outcome::Unreadable;
    }
    // Chosen here means the file was read and holds at least one configuration.
    return Outcome::Chosen;
}

ConfigSelection::Outcome ConfigSelection::choose(const QString &model, int index,
                                                 const QString &description, QJsonObject *chosen,
                                                 QString *why) const
{
    // A description, when given, overrides model and index, and the first exact match in file
    // order wins.
    if (!description.isEmpty()) {
        for (const QJsonObject &jo : m_configs) {
            if (descriptionOf(jo) == description) {
                *chosen = jo;
                return Outcome::Chosen;
            }
        }
        *why = QStringLiteral("no configuration described \"%1\"").arg(description);
        return Outcome::NotFound;
    }
    if (!model.isEmpty()) {
        // the model as the list names it, or as the driver reports it
        const QString wanted = ConfigText::normaliseModel(model);
        int seen = 0;
        for (const QJsonObject &jo : m_configs) {
            const QString m = modelOf(jo);
            if (m != model && ConfigText::normaliseModel(m) != wanted)
                continue;
            // index counts matches from 1, and any value below 1 means the first. With two
            // matches, index 0 or 1 picks the first, while 3 fails with "model X has 2
            // configuration(s), not 3".
            if (++seen == qMax(index, 1)) {
                *chosen = jo;
                return Outcome::Chosen;
            }
        }
        *why = seen == 0 ? QStringLiteral("no configuration of model %1").arg(model)
                         : QStringLiteral("model %1 has %2 configuration(s), not %3")
                               .arg(model)
                               .arg(seen)
                               .arg(index);
        return Outcome::NotFound;
    }
    // Without a description or a model, the choice is unambiguous only when exactly one
    // configuration was loaded.
    if (m_configs.size() != 1) {
        *why = QStringLiteral("the file holds %1 configurations: choose one with --model "
                              "[--index] or --description")
                   .arg(m_configs.size());
        return Outcome::NotFound;
    }
    *chosen = m_configs.first();
    return Outcome::Chosen;
}
