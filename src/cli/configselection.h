#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The configurations of a file nuvctl is given, and the one chosen from them:
// a binary configuration file (.ecfg), a configuration list (an object of
// arrays by model) or an exported array of configurations.
class ConfigSelection
{
public:
    enum class Outcome { Chosen, Unreadable, NotFound };

    // Larger files are refused before being read.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // Reads the file; Unreadable (with the reason) when it is no regular
    // readable file or holds no configurations.
    Outcome load(const QString &path, QString *why);
    // One configuration: the `index`th (from 1, 0 meaning 1) of `model`, the
    // first of `description`, or the only one in the file.
    Outcome choose(const QString &model, int index, const QString &description, QJsonObject *chosen,
                   QString *why) const;

    int count() const { return m_configs.size(); }
    // True when the file was binary: it holds no maximum currents and
    // voltages, so the driver keeps its own engineering values.
    bool binary() const { return m_binary; }

    // A binary configuration record as a stored configuration's texts.
    static QJsonObject fromRecordLine(const QString &line);

private:
    QList<QJsonObject> m_configs; // in file order
    bool m_binary = false;
};
