#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

// Builds a throwaway tree under the system temp path and points HOME, the XDG config, data and
// runtime variables, and the working directory into it. The destructor restores only the working
// directory; the environment variables stay set. The QTemporaryDir member then deletes the tree.
TestEnvironment::TestEnvironment() : m_dir(QDir::tempPath() + QStringLiteral("/nuvtest-XXXXXX"))
{
    char buf[4096];
    // If getcwd fails, for example on a path longer than the buffer, m_oldCwd stays empty and the
    // destructor leaves the current directory alone.
    if (getcwd(buf, sizeof buf))
        m_oldCwd = buf;
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    // The runtime directory is owner-only, as XDG requires; Qt warns about a runtime directory
    // with other permissions.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (m_dir.path() + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    // The data folder lies inside the fake home, not beside it.
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/home/.local/share")).toLocal8Bit());
    QDir::setCurrent(m_dir.path() + QStringLiteral("/work"));
}

TestEnvironment::~TestEnvironment()
{
    if (!m_oldCwd.isEmpty())
        QDir::setCurrent(QString::fromLocal8Bit(m_oldCwd));
}

QString TestEnvironment::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TestEnvironment::configHome() const
{
    return m_dir.path() + QStringLiteral("/config");
}

QString TestEnvironment::settingsFile() const
{
    // The path is built from the organization and application names that NUV_TEST_MAIN sets.
    return configHome() +
           QStringLiteral("/Nuvanta Industries, LLC/NUV LED Driver Configurator.ini");
}

void TestEnvironment::useOffscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}
