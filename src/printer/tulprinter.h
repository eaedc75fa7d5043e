#pragma once

#include <QDate>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

class QTimer;

// The label printer on its own serial port. The printer leads: after the
// start bytes it asks for one field at a time with a two-character prompt,
// and each prompt is answered with the field's value.
//
// A label counts as printed only once the printer asked for its last field
// ("L:") and every byte sent for it was written to the port. A printer that
// does not answer in time, a port that fails, or a new label started over an
// unfinished one end the label as not printed, with why; the port is then
// closed and the printer shown as not connected, so the operator chooses it
// again. Labels asked for while one is under way wait their turn.
class TULPrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList sports READ sports WRITE setSports NOTIFY sportsChanged)
    Q_PROPERTY(bool selectPorts READ selectPorts WRITE setSelectPorts)
    Q_PROPERTY(QString printerPort READ printerPort WRITE setPrinterPort)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)

public:
    // How long the printer may take to ask for its next field; longer than the
    // wait of a printer that moves on after a prompt it got no answer to.
    static constexpr int AnswerTimeoutMs = 3000;
    // Pause between one label taken and the next one's start.
    static constexpr int NextLabelGapMs = 200;

    explicit TULPrinter(QObject *parent = nullptr);
    ~TULPrinter() override;

    QStringList sports() const { return m_sports; }
    bool selectPorts() const { return m_selectPorts; }
    QString printerPort() const { return m_printerPort; }
    bool connected() const { return m_connected; }
    int promptCount() const { return m_promptCount; }
    // A label is being printed or waits for the printer.
    bool busy() const;
    // How many: the one under way and those waiting.
    int pending() const { return (m_labelUnderWay ? 1 : 0) + int(m_waiting.size()); }
    QString openPortName() const;

    // False when no printer port is open or the start could not be written:
    // labelNotPrinted follows. True when the label is under way; labelPrinted
    // or labelNotPrinted says how it ended.
    Q_INVOKABLE bool print(QString lotID, QString drType, QString ver, ushort volt, ushort curr);

    // The reply to the prompts found in one chunk, in the prompt table's order;
    // counts the prompts. Empty when nothing is to be answered.
    QByteArray repliesFor(const QByteArray &chunk);

signals:
    void sportsChanged(QStringList sports);
    void connectedChanged(bool connected);
    // The printer's prompts of the label being printed answered so far.
    void promptsAnswered(int count);
    // The label under way was taken by the printer.
    void labelPrinted();
    // The label was not printed, and why.
    void labelNotPrinted(const QString &why);
    // The chosen port could not be opened or set up, and why.
    void portNotOpened(const QString &port, const QString &why);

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
    void written(qint64 bytes);
    void portError(QSerialPort::SerialPortError error);
    void answerOverdue();
    bool send(const QByteArray &bytes);
    void finishIfTaken();
    struct Label {
        QString lotID;
        QString drType;
        QString ver;
        ushort volt;
        ushort curr;
    };
    bool start(const Label &label);
    void startWaitingLabel();
    void fail(const QString &why);

    QSerialPort *m_port;
    QTimer *m_answerTimer;
    QTimer *m_nextLabelTimer;
    bool m_labelUnderWay = false;
    bool m_everConnected = false;
    QList<Label> m_waiting; // labels asked for while the printer was busy
    bool m_lastFieldAsked = false;
    qint64 m_unwritten = 0; // bytes queued for the label not yet written out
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
