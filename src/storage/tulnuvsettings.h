#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The persistent key/value store: the per-user INI file named after the
// organisation and the application. Every value is read from the file on each
// access; reading an absent key creates it with its default.
class tulNUVSettings : public QSettings
{
    Q_OBJECT
    Q_PROPERTY(QString serialPort READ serialPort WRITE setSerialPort NOTIFY serialPortChanged)
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    // Construct after the application's organisation and name are set.
    explicit tulNUVSettings(QObject *parent = nullptr);

    // For this process, the settings in the INI file `path` (a name ending in
    // ".ini", in a folder that exists) instead of the user's; false and why not.
    static bool useFile(const QString &path, QString *why);
    // That file; empty while the user's is used.
    static QString fileInUse();
    // Why settings may not be kept at `path`: a symbolic link (a save would
    // write whatever it points to) or no regular file (a folder, a FIFO).
    // Empty when they may: a regular file, or none yet.
    static QString refusal(const QString &path);

    Q_INVOKABLE void writeSettingData(const QString &key, const QVariant &dt);
    Q_INVOKABLE QVariant readSettingData(const QString &key, const QVariant &defaultVal,
                                         bool writeDefVal);
    Q_INVOKABLE QVariant readSettingData(const QString &key, const QVariant &defaultVal);
    Q_INVOKABLE QVariant readSettingData(const QString &key);

    QString serialPort();
    // The programming fixtures' ports when a lot runs over several; empty
    // (and not written) for a station with one fixture.
    QStringList fixturePorts() const;
    // The label printer's serial port; empty (and not written) when none is set.
    QString printerPort() const;
    int baudRate();
    QString userName();
    QString password();

    // These store and emit even when the value is unchanged.
    void setSerialPort(const QString &sp);
    void setBaudRate(int b);
    void setUserName(const QString &un);
    void setPassword(const QString &pw);

signals:
    void settingDataChanged(QString key, QVariant dt);
    void serialPortChanged(QString sp);
    void baudRateChanged(int b);
    void userNameChanged(QString un);
    void passwordChanged(QString pw);
};
