#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

// The configuration list: named output configurations (JSON objects whose
// values are text) grouped by driver model number, kept in
// "ConfigurationList.json" in the working directory or read from a remote file
// of the same form. A plain class; the controller owns one and forwards to it.
//
// The station's own list and a remote list are held apart: while the remote
// one is shown it is offered, exported and looked up, but additions and
// imports go to the station's list, and nothing of the remote list ever
// reaches the local file.
//
// A list file that exists but is not a JSON object of arrays of objects is
// never written over: loading it changes nothing held, a copy is kept beside
// it and saving refuses until the file is mended or removed.
class KnownConfigs
{
public:
    enum class ImportKind { BinaryFile, JsonFile, Unreadable };

    // Larger files are not read into memory at all.
    static constexpr qint64 MaxFileBytes = 256 * 1024 * 1024;

    KnownConfigs();

    // The working directory's "ConfigurationList.json".
    static QString localListPath();

    // Both return true when the file was read and taken; a missing or unreadable
    // file changes nothing held. Loading the local list shows it again
    // whatever the file; loading the remote list shows it once it was read.
    bool loadLocalList();
    bool loadRemoteList();
    // True while the remote list is offered in place of the station's.
    bool showsRemote() const { return m_showRemote; }

    QString remotePath() const { return m_remotePath; }
    void setRemotePath(const QString &path) { m_remotePath = path; }

    // The text of the list file last read or written.
    QString listText() const { return QString::fromUtf8(m_listText); }

    // The model names currently offered, ascending.
    QStringList models() const;

    // Both return true when the configuration was stored (newest first).
    bool addConfig(const QString &line);
    bool addJsonConfig(const QJsonObject &jo);

    // An empty array removes the model; otherwise its array is replaced.
    // The station's list only: false, changing nothing, while the remote list
    // is shown.
    bool setModelConfigs(const QJsonArray &arr, const QString &model);
    // The model's configurations, newest first; empty when there is none.
    QJsonArray configsForModel(const QString &model) const;

    // Writes every model with configurations to the local list file (through
    // a temporary file and a rename). When the file was changed by someone
    // else meanwhile, their changes and the ones made here are merged. True
    // when the file holds the list afterwards (nothing is written when nothing
    // changed); false when it could not be written, with the reason in
    // saveError(), and the file keeps what it held.
    bool saveList();
    QString saveError() const { return m_saveError; }
    // Configurations added, imported or edited since the local file was last
    // read or written.
    bool hasUnsavedChanges() const { return m_unsaved; }

    // Every configuration, models ascending, as the indented text of one array.
    QString allConfigsJson() const;

    // Adds every object of a JSON array file; the number stored, or -1 when
    // the file cannot be read or holds no array. Nothing is saved.
    int importJsonFile(const QUrl &url);

    // ---- what the controller's operations run -------------------------------

    // updateJSON(model, array): replace, save, reload; the model's array after
    // it. While the remote list is shown nothing changes and its array is given.
    QJsonArray editModelConfigs(const QString &model, const QJsonArray &arr);
    // exportSelConfig: one configuration as a one-element JSON array file.
    static bool exportSelConfig(const QJsonObject &jo, const QUrl &filePath,
                                QString *error = nullptr);
    // exportConfig: allConfigsJson() to the file.
    bool exportConfig(const QUrl &t, QString *error = nullptr) const;
    // A parameter file to import: a binary configuration file (whose records
    // are not used) or else a JSON array of configurations. `binaryError` gets
    // the binary reader's text when the file was not binary.
    ImportKind importConfigFile(const QUrl &url, QString *binaryError = nullptr,
                                int *added = nullptr);

private:
    // One model's configurations. Additions collect in `added` and are put in
    // front of `held` when the array is next asked for, so a long import is
    // not quadratic; `seen` finds duplicates by hash.
    struct ModelConfigs {
        QJsonArray held;            // newest first
        QVector<QJsonObject> added; // oldest first, all newer than `held`
        QMultiHash<uint, QJsonObject> seen;
        bool indexed = false;
    };
    struct FileStamp {
        bool valid = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp &o) const
        {
            return valid && o.valid && size == o.size && modified == o.modified;
        }
    };
    enum class Source { Local, Remote };

    bool loadList(const QString &path, Source source);
    bool mayReplaceLocalList(const QString &path);
    void mergeList(const QJsonObject &top);
    static bool parseList(const QByteArray &text, QJsonObject &out, QString &why);
    static QString keepCopy(const QString &path, const QByteArray &content);
    static FileStamp stampOf(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &text, QString *error = nullptr);
    QJsonObject heldList() const;
    static QJsonObject withoutEmptyModels(const QJsonObject &top);
    static void settle(ModelConfigs &m);
    QByteArray allConfigsBytes() const;

    QByteArray m_listText;
    QString m_remotePath;
    mutable QStringList m_models;
    mutable bool m_modelsStale = false;            // true: m_models is every held model
    mutable QMap<QString, ModelConfigs> m_configs; // the station's own list
    QJsonObject m_remote;                          // the remote list as last read
    bool m_showRemote = false;
    FileStamp m_localStamp;  // the local file as last found readable or written
    QJsonObject m_localBase; // what the local file held then, models with configurations
    QString m_saveError;
    bool m_unsaved = false;
};
