/*
 * Runs a private PostgreSQL cluster for tests. start() finds initdb and pg_ctl and hands the
 * temporary folder to "nobody" when running as root. It then creates the cluster, picks a free
 * loopback port, starts the server through restart() and creates the database "records". Every
 * server program goes through run(), which keeps a failure's output in m_error. stop() and
 * restart() toggle m_running, and the destructor stops a running server before the temporary
 * folder is removed.
 */
#include "pgserver.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace
{
// The cluster's superuser, used alike by initdb, createdb and the connection text.
const char *const DbUser = "nuv";

// Port 0 lets the system pick a free port. The probe closes when this returns, so the port is
// known free only at that moment; gives 0 when listening fails.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

// QTemporaryDir replaces the XXXXXX with random characters and creates the folder.
PgServer::PgServer() : m_dir(QStringLiteral("/tmp/nuvpg-XXXXXX")) {}

PgServer::~PgServer()
{
    if (m_running)
        stop();
}

QString PgServer::binDir(QString *why)
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Version folders are tried numerically, highest first: "9", "14" and "16" are tried as 16,
    // 14, 9. A non-numeric name counts as 0 and comes last.
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        // A version is used only when both initdb and pg_ctl are executable in it.
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    // Otherwise the programs found on PATH are used, taking initdb's folder as the bin folder.
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pg_ctl")).isEmpty())
        return QFileInfo(initdb).absolutePath();
    if (why)
        *why = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl) not installed; "
                              "scripts/setup-deps.sh installs them");
    return QString();
}

bool PgServer::run(const QString &program, const QStringList &args, bool asOwner, int timeoutMs)
{
    QProcess p;
    // Merged channels put both outputs into the failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    const QString exe = m_bin + QLatin1Char('/') + program;
    // As root, the program runs as the cluster's owner through runuser.
    if (asOwner && !m_owner.isEmpty())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), m_owner, QStringLiteral("--"), exe} + args);
    else
        p.start(exe, args);
    // A timeout, a crash and a nonzero exit code all count as failure.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        // A program still running after the timeout is killed and given up to 5 s to end.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool PgServer::start()
{
    m_bin = binDir(&m_error);
    if (m_bin.isEmpty())
        return false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // PostgreSQL refuses to run as root
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) {
            m_error = QStringLiteral("no unprivileged user \"nobody\" to run PostgreSQL");
            return false;
        }
        m_owner = QStringLiteral("nobody");
        // Only the folder itself is handed over; initdb, run as that user, then creates the data
        // folder inside it.
        if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the cluster folder to nobody");
            return false;
        }
    }
    m_data = m_dir.path() + QStringLiteral("/data");
    // Trust authentication lets the tests connect without a password, and --no-sync skips flushing
    // the new cluster to disk.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QLatin1String(DbUser),
              QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
             true))
        return false;
    // The port is picked once, after initdb, and kept, so a later restart() reuses it.
    m_port = freeLoopbackPort();
    if (!restart())
        return false;
    // -h names the temporary folder, so createdb reaches the server through the Unix socket there.
    return run(QStringLiteral("createdb"),
               {QStringLiteral("-h"), m_dir.path(), QStringLiteral("-p"), QString::number(m_port),
                QStringLiteral("-U"), QLatin1String(DbUser), QStringLiteral("records")},
               true);
}

bool PgServer::restart()
{
    // -k puts the socket in the temporary folder, and listen_addresses keeps TCP to loopback.
    QString options =
        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2").arg(m_port).arg(m_dir.path());
    // Without durability, commits and page writes skip flushing to disk.
    if (!m_durable)
        options +=
            QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // -w makes pg_ctl return only once the server is up, so m_running is set only for a started
    // server.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-o"), options, QStringLiteral("-l"),
              m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-w"),
              QStringLiteral("start")},
             true))
        return false;
    m_running = true;
    return true;
}

bool PgServer::stop()
{
    // Fast shutdown ends open sessions instead of waiting for them. On failure m_running stays
    // true, so the destructor tries again.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"),
              QStringLiteral("-w"), QStringLiteral("stop")},
             true))
        return false;
    m_running = false;
    return true;
}

QString PgServer::connectionText() const
{
    // Connects over TCP on the chosen port rather than through the socket.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/records")
        .arg(QLatin1String(DbUser))
        .arg(m_port);
}
