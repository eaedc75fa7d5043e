#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>

class QSerialPort;

// The label printer on its own serial port. The printer leads: after the
// start bytes it asks for one field at a time with a two-character prompt,
// and each prompt is answered with the field's value.
class TULPrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList sports READ sports WRITE setSports NOTIFY sportsChanged)
    Q_PROPERTY(bool selectPorts READ selectPorts WRITE setSelectPorts)
    Q_PROPERTY(QString printerPort READ printerPort WRITE setPrinterPort)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)

public:
    explicit TULPrinter(QObject *parent = nullptr);
    ~TULPrinter() override;

    QStringList sports() const { return m_sports; }
    bool selectPorts() const { return m_selectPorts; }
    QString printerPort() const { return m_printerPort; }
    bool connected() const { return m_connected; }
    int promptCount() const { return m_promptCount; }
    QString openPortName() const;

    // False when no printer port is open: nothing was sent.
    Q_INVOKABLE bool print(QString lotID, QString drType, QString ver, ushort volt, ushort curr);

    // The reply to the prompts found in one chunk, in the prompt table's order;
    // counts the prompts. Empty when nothing is to be answered.
    QByteArray repliesFor(const QByteArray &chunk);

signals:
    void sportsChanged(QStringList sports);
    void connectedChanged(bool connected);
    // The printer's prompts of the label being printed answered so far.
    void promptsAnswered(int count);

public slots:
    void onSerialPortConnection() {}
    void onSerialPortError() {}
    void onSerialPortsChanged() {}
    void updateStatus();
    void setSports(QStringList sports);
    void setSelectPorts(bool selectPorts);
    void setPrinterPort(QString printerPort);
    void setConnected(bool connected);

private:
    QSerialPort *m_port;
    int m_promptCount = 0;
    ushort m_volt = 0;
    short m_curr = 0;
    QString m_ver;
    QString m_drType;
    QString m_lotID;
    QString m_h;
    QString m_w;
    QString m_g;
    QDate m_date;
    QStringList m_sports;
    bool m_selectPorts = false;
    QString m_printerPort;
    bool m_connected = false;
};
