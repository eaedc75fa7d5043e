/*
 * Tests KnownConfigs, the per-model list of JSON configurations kept in ConfigurationList.json in
 * the working directory, and the text forms ConfigText produces. They cover parsing 39-field
 * config lines, adding with duplicate checks, loading and saving the list in a fixed layout, and
 * never writing over an unreadable file. They also cover merging hand edits made while the program
 * runs, replacing the file whole, keeping a remote list out of the local file, and JSON import and
 * export. init empties the working directory before each test, and most tests start from the
 * list-two-models.json fixture.
 */
#include "configtext.h"
#include "driverparameters.h"
#include "fulldisk.h"
#include "knownconfigs.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace
{
using TestFiles::readAll;
using TestFiles::writeAll;

const QString kList = QStringLiteral("ConfigurationList.json");
// kB sorts before kA, so models() lists kB first wherever both are held.
const QString kA = QStringLiteral("VQD50W-1200-42");
const QString kB = QStringLiteral("VQD30W-0700-56");

QString fixture(const QString &name)
{
    return QStringLiteral(NUV_FIXTURES_DIR "/storage/") + name;
}

// The fixture list as the local list file: kA holds two configurations, kB one.
void installFixtureList()
{
    writeAll(kList, readAll(fixture(QStringLiteral("list-two-models.json"))));
}

// A small configuration. Two calls with the same model and description give equal objects, which
// the duplicate checks rely on.
QJsonObject config(const QString &model, const QString &description)
{
    return QJsonObject{{"type", model},
                       {"desCription", description},
                       {"engineering", "Factory"},
                       {"oprCurr", "700"}};
}

// Collects each entry's desCription. An entry that is not an object gives an empty string.
QStringList descriptions(const QJsonArray &arr)
{
    QStringList d;
    for (const QJsonValue v : arr)
        d << v.toObject().value("desCription").toString();
    return d;
}

// Sorted by name, with hidden files included, so any stray temporary or backup file shows up in
// comparisons.
QStringList workFiles()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// For example, a depth of 2 gives "[[]]". A depth of 5000 is refused and a depth of 200 is
// accepted.
QByteArray deepArray(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestKnownConfigs : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void textForms_data();
    void textForms();
    void configLineCarriesEveryKey();
    void linesOfOtherShapesAddNothing_data();
    void linesOfOtherShapesAddNothing();
    void additions();

    void loadAndSaveKeepTheLayout();
    void editsReachTheFile();
    void unreadableListIsNeverReplaced_data();
    void unreadableListIsNeverReplaced();
    void listSpoiledAfterLoadIsNotOverwritten();
    void emptyListFileIsAnEmptyList();
    void saveIsAtomic();
    void listMendedWhileRunningIsMergedNotReplaced();
    void modelNamedTwiceKeepsEveryConfiguration();
    void handEditsWhileRunningHold_data();
    void handEditsWhileRunningHold();
    void failedSaveKeepsTheEdit();

    void remoteList();
    void remoteListNeverReachesTheLocalFile_data();
    void remoteListNeverReachesTheLocalFile();

    void importJson_data();
    void importJson();
    void exports();
};

void TestKnownConfigs::init()
{
    // Each test starts in an empty working directory, without a list file.
    for (const QString &f : workFiles())
        QFile::remove(f);
}

void TestKnownConfigs::textForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    using K = ConfigText;
    QTest::newRow("tSpMin 2500") << K::minDegreesText(2500) << "44.9996";
    // degreesText gives whole numbers, while minDegreesText keeps six significant digits, so the
    // same 2500 gives "44.9996" and "45".
    QTest::newRow("tSpMax 2500") << K::degreesText(2500) << "45";
    QTest::newRow("tSpMin 1500") << K::minDegreesText(1500) << "26.9998";
    QTest::newRow("tSpMin 0") << K::minDegreesText(0) << "0";
    QTest::newRow("tSpMin 10000") << K::minDegreesText(10000) << "179.999";
    QTest::newRow("tShOff 9000") << K::degreesText(9000) << "162";
    // 28 and 27 fall on either side of the half-degree, showing that the whole-number form rounds.
    QTest::newRow("tShOn 28 rounds up") << K::degreesText(28) << "1";
    QTest::newRow("tShOn 27 rounds down") << K::degreesText(27) << "0";
    // 2^32 - 1 checks that the largest 32-bit input does not wrap around.
    QTest::newRow("tShOn 2^32-1") << K::degreesText(0xFFFFFFFFu) << "77308793";
    // voltsText divides by 1000 and keeps two decimals: 1500 gives "1.50" and 10000 gives "10.00".
    QTest::newRow("aSpMin 1500") << K::voltsText(1500) << "1.50";
    QTest::newRow("aShOn 800") << K::voltsText(800) << "0.80";
    QTest::newRow("aShOff 0") << K::voltsText(0) << "0.00";
    QTest::newRow("aSpMax 10000") << K::voltsText(10000) << "10.00";
    QTest::newRow("aSpMax 2^32-1") << K::voltsText(0xFFFFFFFFu) << "4294967.29";
    // Any range above 2, such as 7, also reads "High".
    QTest::newRow("range 0") << K::rangeText(0) << "Single";
    QTest::newRow("range 1") << K::rangeText(1) << "Low";
    QTest::newRow("range 2") << K::rangeText(2) << "High";
    QTest::newRow("range 7") << K::rangeText(7) << "High";
    QTest::newRow("voltRange low") << K::voltRangeText(1, 42, 56) << "32 to 42";
    // A single range gives the same span as a low range.
    QTest::newRow("voltRange single") << K::voltRangeText(0, 42, 56) << "32 to 42";
    QTest::newRow("voltRange high") << K::voltRangeText(2, 42, 56) << "43 to 56";
    QTest::newRow("voltRange 65535") << K::voltRangeText(3, 0, 65535) << "49931 to 65535";
    QTest::newRow("voltRange 0") << K::voltRangeText(1, 0, 0) << "0 to 0";
    QTest::newRow("power") << K::powerText(42, 1050) << "44100";
    // 65535 × 65535 = 4294836225 exceeds the largest int, 2147483647, so the product must be
    // computed in a wider type.
    QTest::newRow("power beyond int") << K::powerText(65535, 65535) << "4294836225";
}

void TestKnownConfigs::textForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestKnownConfigs::configLineCarriesEveryKey()
{
    DriverParameters p; // no firmware version: the setters keep what they are given
    p.setModelNumber(kA);
    p.setLowmaxCurr(1200);
    p.setHimaxCurr(1250);
    p.setLowmaxVolt(42);
    p.setHimaxVolt(56);
    p.setOpenCktVolt(48);
    p.setOprCurr(1050);
    p.setOprVolt(42);
    p.setRange(2);
    p.setOffsCurr(-5);
    p.setOffsVolt(3);
    p.setSoftStartCurr(30);
    p.setSoftStartVolt(10);
    p.setRstDlyCurr(50);
    p.setRstDlyVolt(60);
    p.setThermalStbyDly(5000);
    p.setDimmerStbyDly(31);
    p.setDimSlewRate(500);
    p.setNtcFunc(1);
    p.setNtcRel(1000);
    p.setNtcTop(2000);
    p.setNtcBot(3000);
    p.setNtcMin(40);
    p.setXferAnalogFunctionNum(5);
    p.setXferAnalogOutputMin(50);
    p.setXferAnalogSetpointMin(1500);
    p.setXferAnalogSetpointMax(9000);
    p.setXferAnalogShutdownOff(600);
    p.setXferAnalogShutdownOn(800);
    p.setXferTriacFunctionNum(3);
    p.setXferTriacOutputMin(60);
    p.setXferTriacSetpointMin(2500);
    p.setXferTriacSetpointMax(9000);
    p.setXferTriacShutdownOff(28);
    p.setXferTriacShutdownOn(1000);

    // The description is the only field not taken from the driver parameters.
    const QString line = ConfigText::configLine(p, QStringLiteral("Hall A"));
    QCOMPARE(line.split(',').size(), 39);
    KnownConfigs list;
    // addConfig splits the line back into the named JSON keys checked below.
    QVERIFY(list.addConfig(line));
    // Several values come back converted: 600 as "0.60" volts, 28 as "1" degree, 2500 as "44.9996"
    // through the minimum form, oprVolt × oprCurr 42 × 1050 as power "44100", and range 2 as
    // "High" and "43 to 56". "engineering" is set to "Factory" by the list itself.
    const QJsonObject expected{
        {"aFuncNum", "5"},         {"aOutMin", "50"},
        {"aShOff", "0.60"},        {"aShOn", "0.80"},
        {"aSpMax", "9.00"},        {"aSpMin", "1.50"},
        {"desCription", "Hall A"}, {"dimStbDly", "31"},
        {"dimSlewRate", "500"},    {"engineering", "Factory"},
        {"maxCurr", "1200"},       {"maxCurrHi", "1250"},
        {"maxVolt", "42"},         {"maxVoltHi", "56"},
        {"ntcBot", "3000"},        {"ntcFunc", "1"},
        {"ntcMin", "40"},          {"ntcRel", "1000"},
        {"ntcTop", "2000"},        {"ocVolt", "48"},
        {"offsCurr", "-5"},        {"offsVolt", "3"},
        {"oprCurr", "1050"},       {"oprVolt", "42"},
        {"power", "44100"},        {"range", "High"},
        {"rdCurr", "50"},          {"rdVolt", "60"},
        {"ssCurr", "30"},          {"ssVolt", "10"},
        {"tFuncNum", "3"},         {"tOutMin", "60"},
        {"tShOff", "1"},           {"tShOn", "18"},
        {"tSpMax", "162"},         {"tSpMin", "44.9996"},
        {"tsStbDly", "5000"},      {"type", kA},
        {"voltRange", "43 to 56"},
    };
    // One key per field of the line, so no field is lost or merged.
    QCOMPARE(expected.size(), 39);
    QCOMPARE(list.configsForModel(kA), QJsonArray{expected});
    QCOMPARE(list.models(), QStringList{kA});
}

void TestKnownConfigs::linesOfOtherShapesAddNothing_data()
{
    QTest::addColumn<QString>("line");
    QStringList fields;
    // Starts from 39 plain fields, the shape of a valid line.
    for (int i = 0; i < 39; ++i)
        fields << QString::number(i);
    // The comma inside the description splits it into one more field than the line should have.
    fields[6] = QStringLiteral("Hall A, north"); // a description with a comma
    QTest::newRow("description with a comma") << fields.join(',');
    // Removing two entries leaves fewer fields than a line needs.
    fields.removeAt(6);
    fields.removeAt(6);
    QTest::newRow("38 fields") << fields.join(',');
    QTest::newRow("empty line") << QString();
    // 38 commas give the right number of fields, but each is empty.
    QTest::newRow("39 empty fields") << QString(38, QLatin1Char(','));
    // A 1 MiB line with no comma at all.
    QTest::newRow("huge, 1 field") << QString(1 << 20, QLatin1Char('x'));
    QTest::newRow("binary garbage") << QString::fromLatin1("\x01\x02,\xff\0,", 6);
}

void TestKnownConfigs::linesOfOtherShapesAddNothing()
{
    QFETCH(QString, line);
    KnownConfigs list;
    // One configuration is held first, to show that a refused line leaves it alone.
    QVERIFY(list.addJsonConfig(config(kA, "held")));
    QVERIFY(!list.addConfig(line));
    QCOMPARE(list.models(), QStringList{kA});
    QCOMPARE(descriptions(list.configsForModel(kA)), QStringList{"held"});
}

void TestKnownConfigs::additions()
{
    KnownConfigs list;
    QVERIFY(list.addJsonConfig(config(kA, "first")));
    QVERIFY(list.addJsonConfig(config(kA, "second")));
    // The same model and description is refused as a duplicate.
    QVERIFY(!list.addJsonConfig(config(kA, "first"))); // already held
    QVERIFY(list.addJsonConfig(config(kB, "other model")));
    // New configurations go in front, and models() is sorted.
    QCOMPARE(descriptions(list.configsForModel(kA)), (QStringList{"second", "first"}));
    QCOMPARE(list.models(), (QStringList{kB, kA}));

    // without a model there is nothing to file it under
    QVERIFY(!list.addJsonConfig(QJsonObject{{"desCription", "no type"}}));
    QVERIFY(!list.addJsonConfig(QJsonObject{{"type", ""}}));
    QVERIFY(!list.addJsonConfig(QJsonObject{{"type", 5}}));
    QVERIFY(!list.addJsonConfig(QJsonObject()));
    QCOMPARE(list.models(), (QStringList{kB, kA}));
    QVERIFY(list.configsForModel(QStringLiteral("VQD99W")).isEmpty());

    // Many additions to one model still find their duplicates.
    for (int i = 0; i < 3000; ++i)
        list.addJsonConfig(config(kA, QString::number(i % 1500)));
    QCOMPARE(list.configsForModel(kA).size(), 2 + 1500);
    QCOMPARE(list.configsForModel(kA).first().toObject().value("desCription").toString(),
             QStringLiteral("1499"));
    QCOMPARE(list.configsForModel(kA).last().toObject().value("desCription").toString(),
             QStringLiteral("first"));
}

void TestKnownConfigs::loadAndSaveKeepTheLayout()
{
    installFixtureList();
    KnownConfigs list;
    // The constructor loads the local list file.
    QCOMPARE(list.models(), (QStringList{kB, kA}));
    QCOMPARE(descriptions(list.configsForModel(kA)),
             (QStringList{"Warehouse 900 mA", "Office 700 mA"}));
    // listText is exactly the file's bytes.
    QCOMPARE(list.listText().toUtf8(), readAll(kList));

    // Saved unchanged it is the same text: indented, models ascending.
    QFile::remove(kList);
    QVERIFY(list.saveList());
    QCOMPARE(readAll(kList), readAll(fixture(QStringLiteral("list-two-models.json"))));

    // a model holding an empty array is not written
    writeAll(kList, "{\"EMPTY\": [], \"" + kA.toUtf8() + "\": [{\"type\": \"x\"}]}");
    QVERIFY(list.loadLocalList());
    QCOMPARE(list.models(), (QStringList{"EMPTY", kA}));
    QVERIFY(list.saveList());
    const QJsonObject saved = QJsonDocument::fromJson(readAll(kList)).object();
    QCOMPARE(saved.keys(), (QStringList{kB, kA})); // kB: held from the earlier load
}

void TestKnownConfigs::editsReachTheFile()
{
    installFixtureList();
    KnownConfigs list;
    // Held in memory only, until an edit saves the list.
    QVERIFY(list.addJsonConfig(config(kA, "added, not yet saved")));

    // Renaming: the view hands back the edited array.
    QJsonArray arr = list.configsForModel(kA);
    // The view is newest first, so index 1 is "Warehouse 900 mA", which is renamed here.
    QJsonObject renamed = arr.at(1).toObject();
    renamed.insert("desCription", "Renamed");
    arr.replace(1, renamed);
    // editModelConfigs writes the list at once, including the addition not saved before.
    QJsonArray shown = list.editModelConfigs(kA, arr);
    QCOMPARE(descriptions(shown),
             (QStringList{"added, not yet saved", "Renamed", "Office 700 mA"}));
    QCOMPARE(descriptions(QJsonDocument::fromJson(readAll(kList)).object().value(kA).toArray()),
             descriptions(shown));

    // Deleting the last configuration of a model removes the model.
    QVERIFY(list.editModelConfigs(kB, QJsonArray()).isEmpty());
    QCOMPARE(list.models(), QStringList{kA});
    QCOMPARE(QJsonDocument::fromJson(readAll(kList)).object().keys(), QStringList{kA});

    // ... and of the last model leaves an empty list.
    QVERIFY(list.editModelConfigs(kA, QJsonArray()).isEmpty());
    QVERIFY(list.models().isEmpty());
    // An empty object as the indented JSON text.
    QCOMPARE(readAll(kList), QByteArray("{\n}\n"));

    // An array with nothing but non-configurations is no edit.
    QVERIFY(list.addJsonConfig(config(kA, "kept")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not replaced"));
    // With no object in the array there is nothing to store, so a warning is given and the held
    // configurations stay.
    list.setModelConfigs(QJsonArray{1, "x", QJsonValue::Null}, kA);
    QCOMPARE(descriptions(list.configsForModel(kA)), QStringList{"kept"});
}

void TestKnownConfigs::unreadableListIsNeverReplaced_data()
{
    QTest::addColumn<QByteArray>("bad");
    // The cases cover broken syntax, a top level that is not an object, a model that is not an
    // array, an entry that is not an object, binary bytes and nesting too deep to parse.
    QTest::newRow("not JSON") << QByteArray("{ \"VQD50W-1200-42\": [ {\"type\": ");
    QTest::newRow("top-level array") << QByteArray("[ {\"type\": \"VQD50W-1200-42\"} ]");
    QTest::newRow("model not an array") << QByteArray("{\"VQD50W-1200-42\": {\"type\": \"x\"}}");
    QTest::newRow("entry not an object") << QByteArray("{\"VQD50W-1200-42\": [1, {}]}");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x7fPK\x03\x04\x00", 8);
    QTest::newRow("deep nesting") << "{\"x\": " + deepArray(5000) + "}";
}

void TestKnownConfigs::unreadableListIsNeverReplaced()
{
    QFETCH(QByteArray, bad);
    installFixtureList();
    KnownConfigs list;
    // A held, unsaved addition, which must survive the failed load.
    QVERIFY(list.addJsonConfig(config(kA, "operator's addition")));
    const QStringList models = list.models();
    const QJsonArray heldA = list.configsForModel(kA);

    // The file is spoiled between two loads.
    writeAll(kList, bad);
    // The warning names the copy of the bad file kept beside it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("does not parse.*left as it is.*copy is kept at .*"
                                            "ConfigurationList.json.unreadable$"));
    // The failed load keeps everything held before it.
    QVERIFY(!list.loadLocalList());
    QCOMPARE(list.models(), models);
    QCOMPARE(list.configsForModel(kA), heldA);
    // The copy holds the spoiled bytes unchanged.
    QCOMPARE(readAll(kList + ".unreadable"), bad);

    // Neither an edit nor the save at exit writes over it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not written over"));
    // The edit is applied in memory and returned for display, but the file is left as it is.
    const QJsonArray shown = list.editModelConfigs(kB, QJsonArray{config(kB, "edited")});
    QCOMPARE(descriptions(shown), QStringList{"edited"});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not written over"));
    QVERIFY(!list.saveList());
    QCOMPARE(readAll(kList), bad);

    // Nor does the next program start, which holds nothing.
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("left as it is"));
        // A fresh instance that finds the file unreadable holds nothing, and must not save that
        // empty state over the file.
        KnownConfigs next;
        QVERIFY(next.models().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not written over"));
        QVERIFY(!next.saveList());
    }
    QCOMPARE(readAll(kList), bad);
    // Loading the bad file twice still leaves exactly one copy.
    QCOMPARE(workFiles(), (QStringList{kList, kList + ".unreadable"}));

    // Once the file is mended it is read and written again.
    installFixtureList();
    // Once the file parses again, loading and saving work as normal.
    QVERIFY(list.loadLocalList());
    QVERIFY(list.saveList());
}

void TestKnownConfigs::listSpoiledAfterLoadIsNotOverwritten()
{
    installFixtureList();
    KnownConfigs list;
    QVERIFY(list.addJsonConfig(config(kA, "new")));
    QVERIFY(list.saveList());
    // Spoiled after a successful save and without a reload. The save checks the file first,
    // refuses, and keeps a copy.
    writeAll(kList, "{ truncated");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not written over"));
    QVERIFY(!list.saveList());
    QCOMPARE(readAll(kList), QByteArray("{ truncated"));
    QCOMPARE(readAll(kList + ".unreadable"), QByteArray("{ truncated"));

    // A file emptied by hand holds: what the station did not change is the file's.
    writeAll(kList, "{}");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("changed on disk"));
    QVERIFY(list.saveList());
    QCOMPARE(readAll(kList), QByteArray("{}"));
    QVERIFY(list.configsForModel(kA).isEmpty());
}

void TestKnownConfigs::modelNamedTwiceKeepsEveryConfiguration()
{
    // kA is a key twice. kB's description holds a comma, escaped quotes, ']' and '}', and must
    // come back intact.
    const QByteArray twice =
        "{\"" + kA.toUtf8() + "\": [{\"type\": \"" + kA.toUtf8() +
        "\", \"desCription\": \"first 1\"}, {\"type\": \"" + kA.toUtf8() +
        "\", \"desCription\": \"first 2\"}],\n \"" + kB.toUtf8() + "\": [{\"type\": \"" +
        kB.toUtf8() + "\", \"desCription\": \"b, \\\"quoted\\\" ]}\"}],\n \"" + kA.toUtf8() +
        "\": [{\"type\": \"" + kA.toUtf8() + "\", \"desCription\": \"second\"}]}";
    writeAll(kList, twice);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than once"));
    KnownConfigs list;
    QCOMPARE(list.models(), (QStringList{kB, kA}));
    // The configurations from both kA entries are kept, in file order.
    QCOMPARE(descriptions(list.configsForModel(kA)), (QStringList{"first 1", "first 2", "second"}));
    QCOMPARE(descriptions(list.configsForModel(kB)), QStringList{"b, \"quoted\" ]}"});

    // nothing changed: the file is left exactly as it is
    QVERIFY(list.saveList());
    QCOMPARE(readAll(kList), twice);

    // an edit writes every configuration, the model named once
    QVERIFY(list.addJsonConfig(config(kA, "new")));
    QVERIFY(list.saveList());
    const QJsonObject saved = QJsonDocument::fromJson(readAll(kList)).object();
    QCOMPARE(descriptions(saved.value(kA).toArray()),
             (QStringList{"new", "first 1", "first 2", "second"}));
    QCOMPARE(saved.value(kB).toArray().size(), 1);
}

void TestKnownConfigs::handEditsWhileRunningHold_data()
{
    // The fixture: kA holds "Warehouse 900 mA" and "Office 700 mA", kB one.
    QTest::addColumn<QString>("byHand");    // "delete D", "add D" or ""
    QTest::addColumn<QString>("byStation"); // the same, or "rename D>E"
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("deleted by hand") << "delete Office 700 mA"
                                     << "" << QStringList{"Warehouse 900 mA"};
    QTest::newRow("added by hand")
        << "add Hand"
        << "" << QStringList{"Hand", "Warehouse 900 mA", "Office 700 mA"};
    QTest::newRow("deleted by hand, added here")
        << "delete Office 700 mA"
        << "add Here" << QStringList{"Here", "Warehouse 900 mA"};
    QTest::newRow("added by hand, deleted here")
        << "add Hand"
        << "delete Warehouse 900 mA" << QStringList{"Hand", "Office 700 mA"};
    QTest::newRow("deleted on both") << "delete Office 700 mA"
                                     << "delete Office 700 mA" << QStringList{"Warehouse 900 mA"};
    // Hand adds "Hand" at the front. The station renames "Office 700 mA" and moves it to the
    // front. The merge gives "Office", "Hand", "Warehouse 900 mA".
    QTest::newRow("renamed here") << "add Hand"
                                  << "rename Office 700 mA>Office"
                                  << QStringList{"Office", "Hand", "Warehouse 900 mA"};
}

void TestKnownConfigs::handEditsWhileRunningHold()
{
    QFETCH(QString, byHand);
    QFETCH(QString, byStation);
    QFETCH(QStringList, expected);
    installFixtureList();
    KnownConfigs list;

    // A delete removes only the first entry with that description. An add puts a new entry in
    // front. Any other text, including an empty one, leaves the array as it is.
    const auto edit = [](QJsonArray arr, const QString &what) {
        if (what.startsWith("delete ")) {
            for (int i = 0; i < arr.size(); ++i) {
                if (arr.at(i).toObject().value("desCription").toString() == what.mid(7)) {
                    arr.removeAt(i);
                    break;
                }
            }
        } else if (what.startsWith("add ")) {
            arr.prepend(config(kA, what.mid(4)));
        }
        return arr;
    };
    // the station's change is held, not yet saved
    if (byStation.startsWith("rename ")) {
        const QStringList names = byStation.mid(7).split('>');
        QJsonArray arr = list.configsForModel(kA);
        for (int i = 0; i < arr.size(); ++i) {
            QJsonObject o = arr.at(i).toObject();
            if (o.value("desCription").toString() == names.at(0)) {
                o.insert("desCription", names.at(1));
                arr.removeAt(i);
                arr.prepend(o);
            }
        }
        list.setModelConfigs(arr, kA);
    } else if (byStation.startsWith("add ")) {
        QVERIFY(list.addJsonConfig(config(kA, byStation.mid(4))));
    } else if (!byStation.isEmpty()) {
        list.setModelConfigs(edit(list.configsForModel(kA), byStation), kA);
    }

    // meanwhile someone edits the file
    QJsonObject top = QJsonDocument::fromJson(readAll(kList)).object();
    top.insert(kA, edit(top.value(kA).toArray(), byHand));
    writeAll(kList, QJsonDocument(top).toJson());
    QFile touched(kList);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Setting the modification time two seconds ahead makes the file differ from the time seen at
    // load, even if both writes fall within the same second.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(2),
                                QFileDevice::FileModificationTime));
    touched.close();

    // The save has to notice the change and merge it, not write its own view over the file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("changed on disk"));
    QVERIFY(list.saveList());
    const QJsonObject saved = QJsonDocument::fromJson(readAll(kList)).object();
    QCOMPARE(descriptions(saved.value(kA).toArray()), expected);
    QCOMPARE(descriptions(list.configsForModel(kA)), expected);
    QCOMPARE(saved.value(kB).toArray().size(), 1); // untouched by either
}

void TestKnownConfigs::emptyListFileIsAnEmptyList()
{
    // A whitespace-only file is an empty list, not an unreadable one, so no copy is made (checked
    // below).
    writeAll(kList, "  \n");
    KnownConfigs list;
    QVERIFY(list.models().isEmpty());
    QVERIFY(list.addJsonConfig(config(kA, "x")));
    QVERIFY(list.saveList());
    QCOMPARE(QJsonDocument::fromJson(readAll(kList)).object().keys(), QStringList{kA});
    QCOMPARE(workFiles(), QStringList{kList});
}

void TestKnownConfigs::saveIsAtomic()
{
    installFixtureList();
    KnownConfigs list;
    const QByteArray before = readAll(kList);

    // A reader of the old file keeps reading the whole old file.
    QFile reader(kList);
    // Opened before the save, so it holds the old file.
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(list.addJsonConfig(config(kA, "new")));
    QVERIFY(list.saveList());
    QCOMPARE(reader.readAll(), before);
    QVERIFY(readAll(kList) != before);
    QCOMPARE(workFiles(), QStringList{kList});

#ifdef Q_OS_UNIX
    // A disk that fills up in the middle leaves the previous file whole.
    const QByteArray saved = readAll(kList);
    // The 100 additions make the next save larger than the 4096 given to onFullDisk.
    for (int i = 0; i < 100; ++i)
        list.addJsonConfig(config(kB, QString::number(i)));
    QVERIFY(!onFullDisk(4096, [&] { return list.saveList(); }));
    QCOMPARE(readAll(kList), saved);
    QCOMPARE(workFiles(), QStringList{kList});
    // The additions are still held, and they save once the disk has room.
    QVERIFY(list.saveList());
#endif
}

void TestKnownConfigs::listMendedWhileRunningIsMergedNotReplaced()
{
    writeAll(kList, "{ not a list");
    // Nothing can be read from the broken file, so only what is added here is held.
    KnownConfigs list; // nothing of the broken file is held
    QVERIFY(list.models().isEmpty());
    QVERIFY(list.addJsonConfig(config(kB, "added here")));

    // the operator restores the list while the program runs
    installFixtureList(); // kA, kB
    const QJsonObject restored = QJsonDocument::fromJson(readAll(kList)).object();
    // The save merges with the restored file instead of writing only the one held configuration.
    QVERIFY(list.saveList());
    const QJsonObject saved = QJsonDocument::fromJson(readAll(kList)).object();
    // QJsonObject::keys() returns sorted keys, so the expected keys are sorted too.
    QStringList both{kA, kB};
    both.sort();
    QCOMPARE(saved.keys(), both);
    QCOMPARE(saved.value(kA).toArray(), restored.value(kA).toArray());
    const QJsonArray b = saved.value(kB).toArray();
    // The addition comes first, and every configuration from the restored file is kept beside it.
    QCOMPARE(b.first().toObject(), config(kB, "added here"));
    for (const QJsonValue v : restored.value(kB).toArray())
        QVERIFY(b.contains(v));
}

void TestKnownConfigs::failedSaveKeepsTheEdit()
{
#ifdef Q_OS_UNIX
    installFixtureList();
    KnownConfigs list;
    // 201 configurations, too many to fit in the 1024 given to onFullDisk.
    QJsonArray edited{config(kA, "only this one")};
    for (int i = 0; i < 200; ++i)
        edited.append(config(kA, QString::number(i)));
    const QByteArray before = readAll(kList);
    // the disk fills up: the file keeps the old list, the edit stays held
    QJsonArray shown;
    // Returns true because only the edit's side effects are checked, not the result of onFullDisk.
    onFullDisk(1024, [&] {
        shown = list.editModelConfigs(kA, edited);
        return true;
    });
    QCOMPARE(readAll(kList), before);
    QCOMPARE(shown, edited);
    QCOMPARE(list.configsForModel(kA), edited);
    QVERIFY(list.saveList()); // and reaches the file once there is room
    QCOMPARE(QJsonDocument::fromJson(readAll(kList)).object().value(kA).toArray(), edited);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestKnownConfigs::remoteList()
{
    installFixtureList(); // kA, kB
    QTemporaryDir remoteDir;
    const QString remote = remoteDir.filePath(QStringLiteral("shared.json"));
    const QString kC = QStringLiteral("VQD40W-1400-27");
    const QJsonObject remoteTop{{kB, QJsonArray{config(kB, "remote B")}},
                                {kC, QJsonArray{config(kC, "remote C")}}};
    writeAll(remote, QJsonDocument(remoteTop).toJson());

    KnownConfigs list;
    // While the remote list is shown, models() offers only the remote models, not the station's
    // own kA.
    list.setRemotePath(remote);
    QVERIFY(list.loadRemoteList());
    QCOMPARE(list.models(), (QStringList{kB, kC}));
    QCOMPARE(descriptions(list.configsForModel(kB)), QStringList{"remote B"});
    QVERIFY(list.showsRemote());
    QVERIFY(list.configsForModel(kA).isEmpty()); // the station's own, not shown

    // A missing remote file changes nothing.
    const QString missing = remoteDir.filePath(QStringLiteral("gone.json"));
    list.setRemotePath(missing);
    // Turns on the debug output of the storage category so that ignoreMessage can match the
    // message for the missing file.
    QLoggingCategory::setFilterRules(QStringLiteral("nuv.storage.debug=true"));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable("file doesn't exist!! line 68 knownconfigs " + missing));
    QVERIFY(!list.loadRemoteList());
    // The filter is reset so that later tests get the default logging.
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(list.models(), (QStringList{kB, kC}));

    // An unparsable remote file changes nothing and is left alone.
    const QString spoiled = remoteDir.filePath(QStringLiteral("spoiled.json"));
    writeAll(spoiled, "[1,2");
    list.setRemotePath(spoiled);
    // An unparsable remote file gives a warning. Unlike the local list, no .unreadable copy is
    // made in the remote folder.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("remote .*does not parse"));
    QVERIFY(!list.loadRemoteList());
    QCOMPARE(list.models(), (QStringList{kB, kC}));
    QCOMPARE(QDir(remoteDir.path()).entryList(QDir::Files),
             (QStringList{"shared.json", "spoiled.json"}));

    // Switching back to the local list offers its models only.
    QVERIFY(list.loadLocalList());
    QVERIFY(!list.showsRemote());
    QCOMPARE(list.models(), (QStringList{kB, kA}));
    QCOMPARE(descriptions(list.configsForModel(kB)), QStringList{"Stairs Ω 350 mA"});
}

// Whatever is done while or after a remote list is shown, the local file
// holds only the station's own configurations and what was done to them.
void TestKnownConfigs::remoteListNeverReachesTheLocalFile_data()
{
    QTest::addColumn<QStringList>("steps");
    // Each entry is "model: descriptions", the descriptions joined by "|". The file's models are
    // compared sorted.
    QTest::addColumn<QStringList>("fileHolds"); // model: descriptions joined by "|"
    // The models shown at the end of the steps.
    QTest::addColumn<QStringList>("offered");

    const QString a2 = kA + QStringLiteral(": Warehouse 1200|Office 900");
    const QString b1 = kB + QStringLiteral(": Stairs Ω 350 mA");
    const QString kC = QStringLiteral("VQD40W-1400-27");
    QTest::newRow("tick, untick, save")
        << QStringList{"remote", "local", "save"} << QStringList{a2, b1} << QStringList{kB, kA};
    // A save made while the remote list is shown writes the local file unchanged.
    QTest::newRow("tick, exit") << QStringList{"remote", "save"} << QStringList{a2, b1}
                                << QStringList{kB, kC, kA};
    QTest::newRow("tick, untick, rename")
        << QStringList{"remote", "local", "rename"}
        << QStringList{kA + QStringLiteral(": Warehouse 1200|Lobby 700"), b1}
        << QStringList{kB, kA};
    QTest::newRow("tick twice, untick, delete")
        << QStringList{"remote", "remote", "local", "deleteB"} << QStringList{a2}
        << QStringList{kA};
    // A rename while the remote list is shown returns the array as shown and changes nothing.
    QTest::newRow("rename refused while ticked") << QStringList{"remote", "rename", "local", "save"}
                                                 << QStringList{a2, b1} << QStringList{kB, kA};
    QTest::newRow("delete refused while ticked") << QStringList{"remote", "deleteB", "save"}
                                                 << QStringList{a2, b1} << QStringList{kB, kC, kA};
    // An addition made while the remote list is shown goes to the local list, in front, and is
    // saved.
    QTest::newRow("added while ticked, kept locally")
        << QStringList{"remote", "add", "save", "local"}
        << QStringList{kA + QStringLiteral(": Bench|Warehouse 1200|Office 900"), b1}
        << QStringList{kB, kA};
    // A remote load that fails keeps the local list shown, so the rename goes through.
    QTest::newRow("missing database keeps the local list shown")
        << QStringList{"missing", "rename"}
        << QStringList{kA + QStringLiteral(": Warehouse 1200|Lobby 700"), b1}
        << QStringList{kB, kA};
}

void TestKnownConfigs::remoteListNeverReachesTheLocalFile()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, fileHolds);
    QFETCH(QStringList, offered);
    const QString kC = QStringLiteral("VQD40W-1400-27");
    QJsonObject local{{kA, QJsonArray{config(kA, "Warehouse 1200"), config(kA, "Office 900")}},
                      {kB, QJsonArray{config(kB, "Stairs Ω 350 mA")}}};
    writeAll(kList, QJsonDocument(local).toJson());
    const QByteArray before = readAll(kList);
    QTemporaryDir remoteDir;
    const QString remote = remoteDir.filePath(QStringLiteral("shared.json"));
    // The remote file uses different descriptions, so any remote entry reaching the local file
    // shows up in the comparison.
    writeAll(remote, QJsonDocument(QJsonObject{{kA, QJsonArray{config(kA, "remote A")}},
                                               {kB, QJsonArray{config(kB, "remote B")}},
                                               {kC, QJsonArray{config(kC, "remote C")}}})
                         .toJson());

    KnownConfigs list;
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("remote")) {
            list.setRemotePath(remote);
            QVERIFY(list.loadRemoteList());
        } else if (step == QLatin1String("missing")) {
            list.setRemotePath(remoteDir.filePath(QStringLiteral("gone.json")));
            QVERIFY(!list.loadRemoteList());
        } else if (step == QLatin1String("local")) {
            QVERIFY(list.loadLocalList());
        } else if (step == QLatin1String("save")) {
            QVERIFY(list.saveList());
        } else if (step == QLatin1String("rename")) {
            // Renames the last entry, "Office 900" in the local list.
            const QJsonArray shown = list.configsForModel(kA);
            QJsonArray renamed = shown;
            QJsonObject second = renamed.at(renamed.size() - 1).toObject();
            second.insert("desCription", "Lobby 700");
            renamed.replace(renamed.size() - 1, second);
            const QJsonArray after = list.editModelConfigs(kA, renamed);
            // While the remote list is shown the edit is refused and the array comes back as
            // shown. Otherwise the renamed array is returned.
            QCOMPARE(after, list.showsRemote() ? shown : renamed);
        } else if (step == QLatin1String("deleteB")) {
            list.editModelConfigs(kB, QJsonArray());
        } else if (step == QLatin1String("add")) {
            QVERIFY(list.addJsonConfig(config(kA, "Bench")));
        }
    }
    QCOMPARE(list.models(), offered);

    QStringList holds;
    const QJsonObject file = QJsonDocument::fromJson(readAll(kList)).object();
    // QJsonObject iterates its keys in sorted order, so the built list is compared against a
    // sorted expectation.
    for (auto it = file.constBegin(); it != file.constEnd(); ++it)
        holds << it.key() + QStringLiteral(": ") + descriptions(it.value().toArray()).join('|');
    fileHolds.sort();
    QCOMPARE(holds, fileHolds);
    // untouched, the file keeps its very bytes
    if (fileHolds == QStringList{kB + QStringLiteral(": Stairs Ω 350 mA"),
                                 kA + QStringLiteral(": Warehouse 1200|Office 900")})
        QCOMPARE(readAll(kList), before);
}

void TestKnownConfigs::importJson_data()
{
    QTest::addColumn<QByteArray>("content");
    // The number of configurations added, or -1 when the file cannot be read as a JSON array.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("models");
    const QString held = QStringLiteral("HELD");
    const QString kC = QStringLiteral("VQD40W-1400-27");

    QTest::newRow("array of two") << readAll(fixture(QStringLiteral("import-two.json"))) << 2
                                  << QStringList{held, kC};
    // An import that adds only duplicates returns 0, not -1.
    QTest::newRow("duplicate of the held one")
        << QJsonDocument(QJsonArray{config(held, "held")}).toJson() << 0 << QStringList{held};
    QTest::newRow("top-level object") << QByteArray("{\"type\": \"X\"}") << -1 << QStringList{held};
    QTest::newRow("not JSON") << QByteArray("[{\"type\": \"X\"") << -1 << QStringList{held};
    QTest::newRow("binary garbage")
        << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << -1 << QStringList{held};
    QTest::newRow("empty file") << QByteArray() << -1 << QStringList{held};
    // An array whose entries are all unusable is read but adds nothing, so the result is 0.
    QTest::newRow("wrong types")
        << QByteArray("[1, \"x\", null, true, [], {\"type\": 5}, {\"type\": [\"X\"]},"
                      " {\"desCription\": \"no type\"}, {\"type\": \"\"}]")
        << 0 << QStringList{held};
    // "BIG" sorts before "HELD", which gives the expected model order.
    QTest::newRow("huge description")
        << QJsonDocument(QJsonArray{config("BIG", QString(1 << 20, QLatin1Char('d')))}).toJson()
        << 1 << QStringList{"BIG", held};
    QTest::newRow("deep nesting") << "[{\"type\": \"N\", \"x\": " + deepArray(5000) + "}]" << -1
                                  << QStringList{held};
    QTest::newRow("nesting within the limit")
        << "[{\"type\": \"N\", \"x\": " + deepArray(200) + "}]" << 1 << QStringList{held, "N"};
}

void TestKnownConfigs::importJson()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QStringList, models);
    KnownConfigs list;
    const QJsonObject held = config(QStringLiteral("HELD"), "held");
    // Held before the import, so duplicates can be counted and the held entry checked afterwards.
    QVERIFY(list.addJsonConfig(held));
    writeAll(QStringLiteral("import.json"), content);
    QCOMPARE(list.importJsonFile(QUrl::fromLocalFile(QDir::current().filePath("import.json"))),
             result);
    QCOMPARE(list.models(), models);
    QCOMPARE(list.configsForModel(QStringLiteral("HELD")), QJsonArray{held});
    // Importing changes only memory: no list file is written.
    QVERIFY(!QFileInfo::exists(kList)); // importing saves nothing
    // A file that does not exist also gives -1.
    QCOMPARE(list.importJsonFile(QUrl::fromLocalFile(QDir::current().filePath("none.json"))), -1);
}

void TestKnownConfigs::exports()
{
    installFixtureList();
    KnownConfigs list;
    QFile::remove(kList); // so that `reread` starts empty
    // Index 1 of kA is "Office 700 mA", after "Warehouse 900 mA".
    const QJsonObject one = list.configsForModel(kA).at(1).toObject();

    QVERIFY(KnownConfigs::exportSelConfig(
        one, QUrl::fromLocalFile(QDir::current().filePath("one.json"))));
    // A single export is the indented object wrapped in brackets, which can be imported again as
    // an array of one.
    QCOMPARE(readAll("one.json"), '[' + QJsonDocument(one).toJson() + ']');
    KnownConfigs reread;
    // A relative URL resolves against the working directory.
    QCOMPARE(reread.importJsonFile(QUrl(QStringLiteral("one.json"))), 1);
    QCOMPARE(reread.configsForModel(kA).first().toObject(), one);

    // The full export holds exactly allConfigsJson: models ascending, each model's configurations
    // in held order.
    QVERIFY(list.exportConfig(QUrl::fromLocalFile(QDir::current().filePath("all.json"))));
    const QByteArray all = readAll("all.json");
    QCOMPARE(QString::fromUtf8(all), list.allConfigsJson());
    QCOMPARE(descriptions(QJsonDocument::fromJson(all).array()),
             (QStringList{"Stairs Ω 350 mA", "Warehouse 900 mA", "Office 700 mA"}));

    // An export into a folder that does not exist writes nothing.
    QVERIFY(!list.exportConfig(QUrl::fromLocalFile(QDir::current().filePath("no/all.json"))));
    QVERIFY(!QFileInfo::exists("no"));
    QCOMPARE(workFiles(), (QStringList{"all.json", "one.json"}));
}

NUV_TEST_MAIN(TestKnownConfigs)
#include "tst_knownconfigs.moc"
