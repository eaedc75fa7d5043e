// nuvctl: the station without a window, for test fixtures, end-of-line
// testers and scripts. Results on stdout, progress and prompts on stderr,
// the outcome in the exit code.
#include "headlessdialogs.h"
#include "historycommand.h"
#include "logcategories.h"
#include "nuvctlexit.h"
#include "nuvctloptions.h"
#include "nuvctloutput.h"
#include "nuvctlrunner.h"
#include "nuvgui.h"
#include "recordsconfig.h"
#include "settingsfilecheck.h"
#include "silentsounds.h"
#include "soundplayer.h"
#include "stationidentity.h"
#include "tulnuvsettings.h"
#include "unixsignalwatcher.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace
{
// With --json the diagnostics are events on the progress stream too.
void jsonMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    QJsonObject o{{"event", "log"},
                  {"level", QLatin1String(levels[qBound(0, int(type), 4)])},
                  {"message", message},
                  {"schema", NuvctlOutput::SchemaVersion}};
    if (context.category && qstrcmp(context.category, "default") != 0)
        o.insert(QStringLiteral("category"), QLatin1String(context.category));
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Both names lead to one file (the same path once links are followed, or one
// file under two names).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // not made yet: the names, their folders' links followed
    const auto resolved = [](QString path) {
        // a link to a file not made yet leads there all the same
        for (int hops = 0; hops < 16 && QFileInfo(path).isSymLink(); ++hops)
            path = QFileInfo(path).symLinkTarget();
        const QFileInfo info(path);
        const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
        return QDir::cleanPath((dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') +
                               info.fileName());
    };
    return resolved(a) == resolved(b);
}

// A records store that is the spool itself would delete each record as it
// "sends" it: refused before anything runs. Empty when the store is not the spool.
QString storeIsNotTheSpool()
{
    const tulNUVSettings settings;
    const RecordsConfig config = RecordsConfig::load(settings, RecordsConfig::dataFolder(settings));
    if (!config.enabled || config.target.kind != RecordsTarget::Kind::Sqlite)
        return QString();
    // its own spool, the one of earlier versions, or another store's in the folder
    QStringList spools{config.spoolPath,
                       RecordsConfig::spoolFile(RecordsConfig::dataFolder(settings))};
    const QDir folder(QFileInfo(config.spoolPath).absolutePath());
    for (const QString &name :
         folder.entryList({QStringLiteral("records-spool*.sqlite")}, QDir::Files | QDir::System))
        spools << folder.filePath(name);
    for (const QString &spool : spools)
        if (sameFile(config.target.path, spool))
            return QStringLiteral("the records store %1 is the spool file %2, where records wait "
                                  "until the store has them: name another store")
                .arg(config.target.path, spool);
    return QString();
}

// --settings, --data-folder, --records: for this process only. Empty when
// they could be applied, else why not.
QString applyPlaces(const NuvctlOptions &options)
{
    QString why;
    if (!options.settingsFile.isEmpty() && !tulNUVSettings::useFile(options.settingsFile, &why))
        return why;
    if (!options.dataFolder.isEmpty()) {
        const QString dir = QDir(options.dataFolder).absolutePath();
        if (!QDir().mkpath(dir))
            return QStringLiteral("the data folder %1 cannot be made").arg(dir);
        RecordsConfig::setCommandLineDataFolder(dir);
    }
    if (!options.records.isEmpty())
        RecordsConfig::setCommandLineStore(options.records);
    // the user's own settings file, when no other is named
    if (options.settingsFile.isEmpty()) {
        why = tulNUVSettings::refusal(StationIdentity::settingsFilePath());
        if (!why.isEmpty())
            return why;
    }
    return QString();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // the window's settings, data folder and configuration list
    StationIdentity::set();
    // the category named, as the window's diagnostics name it
    qSetMessagePattern(QStringLiteral("nuvctl: %{if-category}%{category}: %{endif}%{message}"));

    const NuvctlOptions options = NuvctlOptions::parse(app.arguments().mid(1));
    // the station's diagnostics would drown the prompts: warnings and worse
    // unless --verbose or --log say otherwise
    LogRules::apply(options.verbose, options.logRules);
    if (options.json)
        qInstallMessageHandler(jsonMessage);
    NuvctlOutput out(options.json);
    if (options.help) {
        std::fputs(qPrintable(NuvctlOptions::usage()), stdout);
        return NuvctlExit::Success;
    }
    const QString placeError = options.error.isEmpty() ? applyPlaces(options) : QString();
    const QString settingsFile = tulNUVSettings::fileInUse();
    if (settingsFile.isEmpty())
        StationIdentity::checkSettingsFile();
    else
        SettingsFileCheck::run(settingsFile);
    if (options.version) {
        std::printf("nuvctl %s\n", NUV_VERSION);
        return NuvctlExit::Success;
    }
    // after the settings file's check: reading the records settings loads it
    const QString error = !options.error.isEmpty() ? options.error
                          : !placeError.isEmpty()  ? placeError
                                                   : storeIsNotTheSpool();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "nuvctl: %s\n(see nuvctl --help)\n", qPrintable(error));
        if (options.json) {
            const QString command = NuvctlOptions::commandName(options.command);
            out.result(QJsonObject{{"command", command.isEmpty() ? QJsonValue() : command},
                                   {"exit", NuvctlExit::Usage},
                                   {"exitName", NuvctlExit::name(NuvctlExit::Usage)},
                                   {"message", error}},
                       QString());
        }
        return NuvctlExit::Usage;
    }
    if (options.command == NuvctlOptions::Command::History) {
        // as nuvconfig --history prints it, from the same store
        const tulNUVSettings settings;
        QTextStream results(stdout);
        QTextStream progress(stderr);
        return HistoryCommand::run(settings, options.barcode, options.json, results, progress);
    }

    // a reader that went away must not end a driver half programmed
    std::signal(SIGPIPE, SIG_IGN);

    // the window's branding files and sound cues are no business of a terminal
    NUVGUI::setBrandingRead(false);
    SilentSounds silent;
    SoundPlayer::setInstance(&silent);
    HeadlessDialogs dialogs(&out, options.yes);
    UserDialogs::setInstance(&dialogs);
    int rc = NuvctlExit::Failure;
    {
        NuvctlRunner runner(options, &out, &dialogs);
        // stopped from outside: a lot is aborted and logged, the ports released
        UnixSignalWatcher stopSignals;
        stopSignals.watch(SIGTERM);
        stopSignals.watch(SIGINT);
        stopSignals.watch(SIGHUP);
        stopSignals.setHeldNotice("nuvctl: stop signal received during the firmware upgrade; "
                                  "nuvctl stops when the upgrade has ended\n");
        QObject::connect(&runner, &NuvctlRunner::firmwareUpgradeRunning, &stopSignals,
                         &UnixSignalWatcher::setHeld);
        QObject::connect(&stopSignals, &UnixSignalWatcher::signalDeferred, &runner,
                         &NuvctlRunner::noteDeferredStop);
        // ended by a signal, the exit code says which, as a shell would
        QObject::connect(&stopSignals, &UnixSignalWatcher::signalReceived, &runner,
                         [&runner](int signum) { runner.interrupt(128 + signum); });
        QObject::connect(&runner, &NuvctlRunner::finished, &app,
                         [](int code) { QCoreApplication::exit(code); });
        runner.start();
        rc = app.exec();
    }
    UserDialogs::setInstance(nullptr);
    SoundPlayer::setInstance(nullptr);
    return rc;
}
