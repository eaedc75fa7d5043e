/*
 * Checks, through a controller built on a simulated station with no drivers, where the offered
 * models and the data folder come from. The local configuration list sits in the working
 * directory, and a remote list, chosen by path, counts only while its switch is on. A data folder
 * the user chooses is stored in the settings and picked up by the next controller built. Each
 * setter's effect is read back both from the controller and from what it stored.
 */
#include "nuvgui.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Writes a JSON object keyed by model name, each value a one-element array holding the simulator's
// standard configuration for that model; truncating leaves only these models in the file. A failed
// open records the failure and returns from this helper alone, so the caller runs on.
void writeList(const QString &path, const QStringList &models)
{
    QJsonObject list;
    for (const QString &m : models)
        list.insert(m, QJsonArray{SimStation::standardConfig(m)});
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}
} // namespace

class TestFolders : public QObject
{
    Q_OBJECT

private slots:
    void remoteListOnAndOff();
    void chosenDataFolderIsStoredAndWins();
};

void TestFolders::remoteListOnAndOff()
{
    // Written before the controller is built, which offers the models of this list in the working
    // directory at once.
    writeList(QStringLiteral("ConfigurationList.json"), {"VQD50W-1200-42"});
    const QString remote = QDir::currentPath() + QStringLiteral("/remote.json");
    writeList(remote, {"VQD30W-0700-42", "VQD40W-1400-27"});

    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->models(), QStringList{"VQD50W-1200-42"});
    // One entry per model in the list, so one here.
    QCOMPARE(gui->jsonstring().size(), 1);

    gui->setRemoteConfigFile(remote);
    QCOMPARE(gui->models(), QStringList{"VQD50W-1200-42"}); // the switch is still off
    gui->setUseRemoteConfig(true);
    QCOMPARE(gui->models(), (QStringList{"VQD30W-0700-42", "VQD40W-1400-27"}));
    // Both the switch and the path are stored, the path with native separators, so it is compared
    // in that form.
    QCOMPARE(gui->settings()->readSettingData(QStringLiteral("useRemoteConfig")).toBool(), true);
    QCOMPARE(gui->settings()->readSettingData(QStringLiteral("remoteConfigFile")).toString(),
             QDir::toNativeSeparators(remote));

    // a remote path that does not exist leaves the offered models as they were
    gui->setRemoteConfigFile(QDir::currentPath() + QStringLiteral("/gone.json"));
    QCOMPARE(gui->models(), (QStringList{"VQD30W-0700-42", "VQD40W-1400-27"}));

    // switched off: the local list again, also when set to the value it had
    gui->setUseRemoteConfig(false);
    QCOMPARE(gui->models(), QStringList{"VQD50W-1200-42"});
    gui->setUseRemoteConfig(false);
    QCOMPARE(gui->models(), QStringList{"VQD50W-1200-42"});
    QCOMPARE(gui->settings()->readSettingData(QStringLiteral("useRemoteConfig")).toBool(), false);
}

void TestFolders::chosenDataFolderIsStoredAndWins()
{
    // Made first, so that the setter is given a folder that exists.
    const QString chosen = QDir::currentPath() + QStringLiteral("/logs/lot");
    QVERIFY(QDir().mkpath(chosen));
    {
        SimStation st({});
        NUVGUI *gui = st.createController();
        QSignalSpy changed(gui, &NUVGUI::dataFolderChanged);
        gui->setDataFolder(chosen);
        gui->setDataFolder(chosen);
        QCOMPARE(changed.count(), 2); // the setter always announces
        QCOMPARE(gui->settings()->value(QStringLiteral("userDataFolder")).toString(),
                 QDir::toNativeSeparators(chosen));
    }
    // A second controller, built after the first has gone with its scope, finds the stored folder
    // and shows it.
    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->dataFolder(), QDir::toNativeSeparators(chosen));
}

NUV_TEST_MAIN(TestFolders)
#include "tst_folders.moc"
