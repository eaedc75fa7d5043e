#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: a cluster in a temporary folder,
// owned by an unprivileged user when the test runs as root, listening on a
// Unix socket in that folder and a free loopback port. Stopped and removed
// when the object goes.
class PgServer
{
public:
    PgServer();
    ~PgServer();

    // Where the server programs are, or empty (with `why`) when PostgreSQL
    // is not installed.
    static QString binDir(QString *why = nullptr);

    // Commits reach the disk (as a line's server would); off by default for speed.
    void setDurable(bool on) { m_durable = on; }
    // initdb, start and an empty database "records". False with error().
    bool start();
    bool stop();
    // Starts the stopped server again on the same port.
    bool restart();
    bool running() const { return m_running; }

    QString error() const { return m_error; }
    int port() const { return m_port; }
    QString connectionText() const;

private:
    bool run(const QString &program, const QStringList &args, bool asOwner, int timeoutMs = 60000);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    QString m_owner; // the unprivileged user when running as root
    int m_port = 0;
    bool m_running = false;
    bool m_durable = false;
    QString m_error;
};
