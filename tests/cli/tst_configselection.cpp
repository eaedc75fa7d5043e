/*
 * Tests ConfigSelection, which loads a configuration file and then picks one configuration from it
 * by model and index, or by description. The three fixture configurations are written to a shared
 * temporary folder in one of two forms: an object keyed by model that holds arrays, or one plain
 * array. The test then checks the count, the binary flag and the choice for each row. Contents
 * that cannot be used must come back from load as Unreadable with a reason. A binary file written
 * through ConfigFile must load and come back as a JSON configuration with stored texts and units.
 * Every test calls load before choose.
 */
#include "configfile.h"
#include "configrecord.h"
#include "configselection.h"
#include "testenvironment.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Builds one fixture configuration. The description goes under descriptionKey, so the second
// fixture can use "description" while the others use "desCription", and a choice by description
// has to find either spelling.
QJsonObject config(const QString &type, const QString &description, const QString &oprCurr,
                   const char *descriptionKey = "desCription")
{
    return QJsonObject{{"type", type},
                       {QLatin1String(descriptionKey), description},
                       {"oprCurr", oprCurr},
                       {"engineering", "Factory"}};
}

// The first two types share the prefix "VQD50W-1200-42", so a model choice of that name has two
// candidates. The distinct oprCurr values 900, 800 and 500 are what choice() compares to tell
// which entry was picked.
const QJsonArray kConfigs{config("VQD50W-1200-42", "first", "900"),
                          config("VQD50W-1200-42-S-ISO", "second", "800", "description"),
                          config("VQD30W-0700-42", "third", "500")};
} // namespace

// Which configuration of a file nuvctl programs.
class TestConfigSelection : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void unusableFiles_data();
    void unusableFiles();
    void binaryFile();

private:
    // One temporary folder for the whole test object; each choice row rewrites list.json or
    // export.json in it, and unusableFiles rewrites "bad".
    QTemporaryDir m_dir;
};

void TestConfigSelection::choice_data()
{
    QTest::addColumn<bool>("asList"); // a configuration list, or an exported array
    QTest::addColumn<QString>("model");
    // The model column's index counts among the configurations of that model: the rows expect 0
    // and 2 to pick the first and second of the two, and 3 to find nothing.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("oprCurr"); // of the one chosen; empty: none
    for (bool asList : {true, false}) {
        const char *form = asList ? "list" : "array";
        QTest::addRow("%s: model, first", form) << asList << "VQD50W-1200-42" << 0 << ""
                                                << "900";
        // the model as the driver names it matches its "-S-ISO" form too
        QTest::addRow("%s: model, second", form) << asList << "VQD50W-1200-42" << 2 << ""
                                                 << "800";
        // Only two configurations match this model, so index 3 must give NotFound with a reason.
        QTest::addRow("%s: index past the end", form) << asList << "VQD50W-1200-42" << 3 << ""
                                                      << "";
        // No type starts with this model, so nothing is chosen whatever the index.
        QTest::addRow("%s: unknown model", form) << asList << "VQD99W" << 0 << ""
                                                 << "";
        // With no model, the description decides; "second" sits under the "description" spelling
        // and must still be found, giving oprCurr 800.
        QTest::addRow("%s: description, either key", form) << asList << "" << 0 << "second"
                                                           << "800";
        QTest::addRow("%s: unknown description", form) << asList << "" << 0 << "fourth"
                                                       << "";
        // Three configurations and neither a model nor a description: choose must refuse rather
        // than take the first one.
        QTest::addRow("%s: nothing chosen among three", form) << asList << "" << 0 << ""
                                                              << "";
    }
}

void TestConfigSelection::choice()
{
    QFETCH(bool, asList);
    QFETCH(QString, model);
    QFETCH(int, index);
    QFETCH(QString, description);
    QFETCH(QString, oprCurr);
    QJsonDocument doc(kConfigs);
    // List form regroups kConfigs into an object keyed by type, each key holding an array of that
    // type's configurations; here every key gets exactly one entry.
    if (asList) {
        QJsonObject top;
        for (const QJsonValue v : kConfigs) {
            const QString type = v.toObject().value("type").toString();
            // value() of a key not yet in the object is undefined, and toArray() of that is an
            // empty array, so the first append starts a fresh array.
            QJsonArray arr = top.value(type).toArray();
            arr.append(v);
            top.insert(type, arr);
        }
        doc = QJsonDocument(top);
    }
    // Each form gets its own file name, so a row of one form never reads the file the other form
    // wrote.
    const QString path = m_dir.filePath(asList ? "list.json" : "export.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(doc.toJson());
    f.close();
    ConfigSelection s;
    QString why;
    // load reports Chosen for any usable file before a choice is made, and count() must be 3 in
    // both forms, so regrouping by model loses no entry.
    QCOMPARE(s.load(path, &why), ConfigSelection::Outcome::Chosen);
    QCOMPARE(s.count(), 3);
    QVERIFY(!s.binary());
    QJsonObject chosen;
    const auto outcome = s.choose(model, index, description, &chosen, &why);
    // An empty expected oprCurr marks a row where nothing may be chosen; the reason string must
    // then be filled in.
    if (oprCurr.isEmpty()) {
        QCOMPARE(outcome, ConfigSelection::Outcome::NotFound);
        QVERIFY(!why.isEmpty());
    } else {
        QCOMPARE(outcome, ConfigSelection::Outcome::Chosen);
        QCOMPARE(chosen.value("oprCurr").toString(), oprCurr);
    }
}

void TestConfigSelection::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << QByteArray() << "neither";
    QTest::newRow("text") << QByteArray("hello\n") << "neither";
    // Valid JSON whose only model key holds an empty array: readable, but with nothing to choose
    // from.
    QTest::newRow("no configurations")
        << QByteArray("{\"VQD50W\": []}") << "holds no configuration";
    // An array whose one object has no "type" and whose other items are not objects at all: none
    // counts as a configuration.
    QTest::newRow("objects without a model")
        << QByteArray("[{\"oprCurr\": \"900\"}, 3, \"x\"]") << "holds no configuration";
}

void TestConfigSelection::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    const QString path = m_dir.filePath("bad");
    QFile f(path);
    // Truncate, so a shorter content does not leave bytes of an earlier row in the shared "bad"
    // file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ConfigSelection s;
    QString reason;
    QCOMPARE(s.load(path, &reason), ConfigSelection::Outcome::Unreadable);
    // Only a fragment of the reason is required; on failure, the whole reason is printed.
    QVERIFY2(reason.contains(why), qPrintable(reason));
}

void TestConfigSelection::binaryFile()
{
    ConfigRecord r;
    r.setModel("VQD50W-1200-42");
    r.setOprCurr(900);
    r.setRange(2);
    r.setXferAnalogSetpointMin(1500);
    r.setXferTriacSetpointMax(9000);
    r.setDescription("kept in the list only");
    const QString path = m_dir.filePath("stock.ecfg");
    QString error;
    // Written through ConfigFile, so that load meets the binary format and not JSON.
    QVERIFY(ConfigFile::writeConfigFile(error, QUrl::fromLocalFile(path), {r}));
    ConfigSelection s;
    // The binary file needs no choice arguments: load reports Chosen and binary() is set.
    QCOMPARE(s.load(path, &error), ConfigSelection::Outcome::Chosen);
    QVERIFY(s.binary());
    QJsonObject jo;
    // With no model, index or description, the file's single record is the one chosen.
    QCOMPARE(s.choose(QString(), 0, QString(), &jo, &error), ConfigSelection::Outcome::Chosen);
    // the record's values in a stored configuration's texts and units
    QCOMPARE(jo.value("type").toString(), QStringLiteral("VQD50W-1200-42"));
    QCOMPARE(jo.value("oprCurr").toString(), QStringLiteral("900"));
    QCOMPARE(jo.value("range").toString(), QStringLiteral("High"));
    QCOMPARE(jo.value("aSpMin").toString(), QStringLiteral("1.50"));
    QCOMPARE(jo.value("tSpMax").toString(), QStringLiteral("162"));
    // The record never sets an engineering value, yet the chosen configuration carries "Factory",
    // the same as the JSON fixtures.
    QCOMPARE(jo.value("engineering").toString(), QStringLiteral("Factory"));
}

NUV_TEST_MAIN(TestConfigSelection)
#include "tst_configselection.moc"
