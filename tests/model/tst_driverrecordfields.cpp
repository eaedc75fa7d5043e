/*
 * Tests DriverParameters, the record that views bind to. The tests check its meta-object interface
 * (property names, types and writability, its own signals, and one setter slot per writable
 * property), its cleared start state, and how setFrmVersion, setBarcode and setRunTimeCounter
 * derive further fields. They also check which state clear() keeps, and that
 * FirmwareFamily::classify and the setters keep stored texts within fixed lengths on odd input.
 * The meta-object loops start at propertyOffset or methodOffset, so only members declared by
 * DriverParameters itself are counted.
 */
#include "testenvironment.h"

#include "driverparameters.h"
#include "firmwarefamily.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtTest>

// The driver's record: the fields views bind to, and those it derives from the
// texts a driver sends (firmware version, barcode, run time), odd ones included.
class TestDriverRecordFields : public QObject
{
    Q_OBJECT

private slots:
    void interfaceForViews();
    void startsCleared();
    void setFrmVersion_data();
    void setFrmVersion();
    void setFrmVersionClearsFixNFC();
    void setBarcode_data();
    void setBarcode();
    void setRunTimeCounter_data();
    void setRunTimeCounter();
    void clearKeepsSomeState();
    void oddTextsAreSafe_data();
    void oddTextsAreSafe();
};

void TestDriverRecordFields::interfaceForViews()
{
    // The views and the controller bind to these names and types.
    const QStringList expectedProperties = {
        "QString frmVersion w",
        "QString barcode w",
        "QString modelNumber w",
        "QString displayModel r",
        "QString pcbRev w",
        "QString mfgCode w",
        "QString mfgCodeWeek w",
        "QString mfgCodeYear w",
        "QString factory w",
        "ushort thermalFault w",
        "ushort transientFault w",
        "ushort powerFail w",
        "uint runTimeCounter w",
        "QString strRT w",
        "ushort himaxVolt w",
        "ushort lowmaxVolt w",
        "ushort oprVolt w",
        "ushort openCktVolt w",
        "ushort himaxCurr w",
        "ushort lowmaxCurr w",
        "ushort oprCurr w",
        "ushort range w",
        "bool dualRange w",
        "short offsCurr w",
        "short offsVolt w",
        "ushort softStartCurr w",
        "ushort softStartVolt w",
        "ushort rstDlyCurr w",
        "ushort rstDlyVolt w",
        "ushort thermalStbyDly w",
        "ushort dimmerStbyDly w",
        "ushort dimSlewRate w",
        "ushort ntcFunc w",
        "ushort ntcRel w",
        "ushort ntcTop w",
        "ushort ntcBot w",
        "ushort ntcMin w",
        "uint xferAnalogFunctionNum w",
        "uint xferAnalogOutputMin w",
        "uint xferAnalogSetpointMin w",
        "uint xferAnalogSetpointMax w",
        "uint xferAnalogShutdownOff w",
        "uint xferAnalogShutdownOn w",
        "uint xferTriacFunctionNum w",
        "uint xferTriacOutputMin w",
        "uint xferTriacSetpointMin w",
        "uint xferTriacSetpointMax w",
        "uint xferTriacShutdownOff w",
        "uint xferTriacShutdownOn w",
        "bool fixNFC r",
    };
    const QMetaObject &mo = DriverParameters::staticMetaObject;
    QStringList properties;
    // Starting at propertyOffset skips the inherited QObject property objectName.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        properties << QStringLiteral("%1 %2 %3")
                          .arg(QString::fromLatin1(p.typeName()), QString::fromLatin1(p.name()),
                               p.isWritable() ? "w" : "r");
    }
    QCOMPARE(properties, expectedProperties);

    // Only signals declared by DriverParameters are listed, in order, so adding or reordering one
    // makes this comparison fail.
    const QStringList expectedSignals = {
        "parametersChanged()", "takeSoftStartWrong()",      "takeXFRWrong()",
        "takeNTCWrong()",      "takeProgramVoltageWrong()", "takeProgramCurrentWrong()",
        "nfcWrong()",          "specialORBIRange()",        "normalCurrentRange()",
        "modelNumberWrong()",  "revBDiodeDrop()",           "noRevBDiodeDrop()",
        "foundRevAorB()",      "notFoundRevAorB()",
    };
    QStringList declared;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(mo.method(i).methodSignature());
    }
    QCOMPARE(declared, expectedSignals);

    // Every writable property's setter is a slot QML can call.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (!p.isWritable())
            continue;
        // Derives the setter from the property name, so frmVersion of type QString becomes
        // setFrmVersion(QString), normalised so it matches how moc stores it.
        QString setter = QString::fromLatin1(p.name());
        setter[0] = setter[0].toUpper();
        setter = QStringLiteral("set%1(%2)").arg(setter, QString::fromLatin1(p.typeName()));
        // indexOfSlot finds only slots, so a plain public setter without slots access would fail
        // here.
        const int index = mo.indexOfSlot(QMetaObject::normalizedSignature(qPrintable(setter)));
        QVERIFY2(index >= 0, qPrintable(setter));
    }
}

// A new record has no parent, every string is empty, and every number or bool reads as 0. The
// family flags are all false as well.
void TestDriverRecordFields::startsCleared()
{
    DriverParameters rec;
    QCOMPARE(rec.parent(), nullptr);
    const QMetaObject &mo = DriverParameters::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        const QVariant v = p.read(&rec);
        if (p.type() == QVariant::String)
            QVERIFY2(v.toString().isEmpty(), p.name());
        else
            QVERIFY2(v.toLongLong() == 0, p.name());
    }
    QVERIFY(!rec.cvFirmware());
    QVERIFY(!rec.unlistedFirmware());
    QVERIFY(!rec.revAorB());
}

// The rows state the firmware rule. Only an upper-case _CV_ marks CV firmware, and families
// outside the known list, including the empty text, count as unlisted. "MV5_Bla_0.1" is both.
void TestDriverRecordFields::setFrmVersion_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<bool>("cv");
    QTest::addColumn<bool>("unlisted");

    QTest::newRow("MV5_") << "MV5_1.3.0" << false << false;
    QTest::newRow("MV5_ CV") << "MV5_CV_1.3.0" << true << false;
    QTest::newRow("MV5HP_") << "MV5HP_1.0" << false << false;
    QTest::newRow("MV5DMF_") << "MV5DMF_1.0" << false << false;
    QTest::newRow("MV1") << "MV1_2.0" << false << false;
    QTest::newRow("MV5DCO_") << "MV5DCO_1.0" << false << true;
    QTest::newRow("QZNPWB_ is unlisted here") << "QZNPWB_1.0" << false << true;
    QTest::newRow("lower-case cv") << "MV5_cv_1.0" << false << false;
    QTest::newRow("blank driver") << "MV5_Bla_0.1" << true << true;
    QTest::newRow("empty") << "" << false << true;
}

void TestDriverRecordFields::setFrmVersion()
{
    QFETCH(QString, fw);
    QFETCH(bool, cv);
    QFETCH(bool, unlisted);

    DriverParameters rec;
    rec.setFrmVersion(fw);
    QCOMPARE(rec.frmVersion(), fw);
    QCOMPARE(rec.cvFirmware(), cv);
    QCOMPARE(rec.unlistedFirmware(), unlisted);
}

// On the MV5DCO family, writing 9000 to xferAnalogShutdownOff sets fixNFC. Setting the firmware
// again, even to the same text, resets it.
void TestDriverRecordFields::setFrmVersionClearsFixNFC()
{
    DriverParameters rec;
    rec.setFrmVersion(QStringLiteral("MV5DCO_1.0"));
    rec.setXferAnalogShutdownOff(9000); // corrected silently on this family
    QVERIFY(rec.fixNFC());
    rec.setFrmVersion(QStringLiteral("MV5DCO_1.0"));
    QVERIFY(!rec.fixNFC());
}

// The rows show decoding from the last twelve characters: two revision characters, then a
// four-character code split into week and year, then a factory letter. When the first of those
// twelve is a digit, the revision gets an X prefix, as with 07 becoming X07. At most 20 characters
// are stored.
void TestDriverRecordFields::setBarcode_data()
{
    QTest::addColumn<QString>("prior");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("pcbRev");
    QTest::addColumn<QString>("mfgCode");
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("factory");

    const QString zhuhai = QStringLiteral("NUV, Zhuhai");
    const QString brenlow = QStringLiteral("Brenlow");
    QTest::newRow("letter revision, Zhuhai") << ""
                                             << "VQWB62524A12345"
                                             << "VQWB62524A12345"
                                             << "B6"
                                             << "2524"
                                             << "25"
                                             << "24" << zhuhai;
    QTest::newRow("digit revision, Brenlow") << ""
                                             << "VQW072524D12345"
                                             << "VQW072524D12345"
                                             << "X07"
                                             << "2524"
                                             << "25"
                                             << "24" << brenlow;
    // An empty barcode is stored as empty, but the fields decoded from the earlier barcode are
    // kept.
    QTest::newRow("empty keeps decoded fields") << "VQWB62524A12345"
                                                << ""
                                                << ""
                                                << "B6"
                                                << "2524"
                                                << "25"
                                                << "24" << zhuhai;
    // The code and revision update, but the unknown letter Z leaves the earlier factory, Brenlow,
    // in place.
    QTest::newRow("other factory letter keeps factory") << "VQWB62524D12345"
                                                        << "VQWC11023Z99999"
                                                        << "VQWC11023Z99999"
                                                        << "C1"
                                                        << "1023"
                                                        << "10"
                                                        << "23" << brenlow;
    QTest::newRow("20 characters") << ""
                                   << "VQW12345B62524D12345"
                                   << "VQW12345B62524D12345"
                                   << "B6"
                                   << "2524"
                                   << "25"
                                   << "24" << brenlow;
    // The digit test sees the last 12 of all 25; the fields come from the stored 20.
    QTest::newRow("25 characters") << ""
                                   << "VQW12345B62524D1234567890"
                                   << "VQW12345B62524D12345"
                                   << "XB6"
                                   << "2524"
                                   << "25"
                                   << "24" << brenlow;
    QTest::newRow("12 characters") << ""
                                   << "B62524A12345"
                                   << "B62524A12345"
                                   << "B6"
                                   << "2524"
                                   << "25"
                                   << "24" << zhuhai;
    QTest::newRow("one digit") << ""
                               << "7"
                               << "7"
                               << "X"
                               << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("two letters") << ""
                                 << "AB"
                                 << "AB"
                                 << "AB"
                                 << ""
                                 << ""
                                 << "" << zhuhai;
    QTest::newRow("only separators") << ""
                                     << "------------"
                                     << "------------"
                                     << "--"
                                     << "----"
                                     << "--"
                                     << "--"
                                     << "";
    QTest::newRow("non-ASCII") << ""
                               << QString::fromUtf8("VQW\xC3\x84\xE2\x82\xAC"
                                                    "2524A12345")
                               << QString::fromUtf8("VQW\xC3\x84\xE2\x82\xAC"
                                                    "2524A12345")
                               << QString::fromUtf8("\xC3\x84\xE2\x82\xAC") << "2524"
                               << "25"
                               << "24" << zhuhai;
    // Ten thousand nines are stored as 20. The last twelve start with a digit, giving X99, and no
    // factory is found.
    QTest::newRow("very long") << "" << QString(10000, QLatin1Char('9')) << QString(20, '9')
                               << "X99"
                               << "9999"
                               << "99"
                               << "99"
                               << "";
}

void TestDriverRecordFields::setBarcode()
{
    QFETCH(QString, prior);
    QFETCH(QString, input);
    QFETCH(QString, barcode);
    QFETCH(QString, pcbRev);
    QFETCH(QString, mfgCode);
    QFETCH(QString, week);
    QFETCH(QString, year);
    QFETCH(QString, factory);

    DriverParameters rec;
    rec.setBarcode(prior);
    rec.setBarcode(input);
    QCOMPARE(rec.barcode(), barcode);
    QCOMPARE(rec.pcbRev(), pcbRev);
    QCOMPARE(rec.mfgCode(), mfgCode);
    QCOMPARE(rec.mfgCodeWeek(), week);
    QCOMPARE(rec.mfgCodeYear(), year);
    QCOMPARE(rec.factory(), factory);
}

// Each count is ten minutes, shown as "hours : minutes" with no zero padding. For example, 13
// gives 130 minutes, which is 2 : 10. The largest uint gives 4294967295 / 6 = 715827882 hours with
// remainder 3, which is 30 minutes.
void TestDriverRecordFields::setRunTimeCounter_data()
{
    QTest::addColumn<uint>("counter");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0u << "0 : 0";
    QTest::newRow("50 minutes") << 5u << "0 : 50";
    QTest::newRow("one hour") << 6u << "1 : 0";
    QTest::newRow("2 h 10 min") << 13u << "2 : 10";
    QTest::newRow("largest") << 4294967295u << "715827882 : 30";
}

void TestDriverRecordFields::setRunTimeCounter()
{
    QFETCH(uint, counter);
    QFETCH(QString, text);

    DriverParameters rec;
    rec.setRunTimeCounter(counter);
    QCOMPARE(rec.runTimeCounter(), counter);
    QCOMPARE(rec.strRT(), text);
}

// Fills every writable property with a non-zero value and then calls clear(). Only displayModel,
// openCktVolt, dualRange, fixNFC and the family state may survive, and parametersChanged must fire
// exactly once.
void TestDriverRecordFields::clearKeepsSomeState()
{
    DriverParameters rec;
    // Fill every writable property with a non-zero value, no family rules applying.
    const QMetaObject &mo = DriverParameters::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (!p.isWritable())
            continue;
        if (p.type() == QVariant::String)
            QVERIFY(p.write(&rec, QStringLiteral("x")));
        else
            QVERIFY(p.write(&rec, 7));
    }
    // displayModel is derived from the model number without its -ISO suffix, which is the value
    // checked after clear().
    rec.setModelNumber(QStringLiteral("VQD50W-1200-42-ISO"));
    rec.setFrmVersion(QStringLiteral("MV5DCO_1.0"));
    rec.setXferAnalogShutdownOff(9000);
    QVERIFY(rec.fixNFC());

    QSignalSpy announced(&rec, &DriverParameters::parametersChanged);
    rec.clear();
    QCOMPARE(announced.count(), 1);

    const QStringList kept = {"displayModel", "openCktVolt", "dualRange", "fixNFC"};
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (kept.contains(QLatin1String(p.name())))
            continue;
        const QVariant v = p.read(&rec);
        if (p.type() == QVariant::String)
            QVERIFY2(v.toString().isEmpty(), p.name());
        else
            QVERIFY2(v.toLongLong() == 0, p.name());
    }
    // After clear(), frmVersion is an empty but non-null string, while strRT is null. The test
    // keeps this distinction.
    QVERIFY(!rec.frmVersion().isNull());
    QVERIFY(rec.strRT().isNull());
    QCOMPARE(rec.displayModel(), QStringLiteral("VQD50W-1200-42"));
    QCOMPARE(rec.openCktVolt(), ushort(7));
    // dualRange keeps the true value written as 7 in the fill loop.
    QVERIFY(rec.dualRange());
    QVERIFY(rec.fixNFC());
    QVERIFY(rec.unlistedFirmware()); // family state survives as well
}

// Texts chosen to break parsing: empty, separators only, non-numeric or oversized numbers,
// non-ASCII characters, a lone surrogate, a very long text, and family tokens jammed together.
void TestDriverRecordFields::oddTextsAreSafe_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << "-";
    QTest::newRow("separators only") << "--------------------";
    QTest::newRow("repeated separators") << "VQD50W--1200---42----S-ISO";
    QTest::newRow("non-numeric fields") << "VQD50W-12x0-4,2-T-XY";
    QTest::newRow("huge numbers") << "VQD50W-99999999999-99999999999";
    QTest::newRow("negative-looking") << "VQD50W-+70000-2147483647";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xF0\x9D\x84\x9E-\xC3\x84-\xE2\x82\xAC-S");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "-1-2-T";
    QTest::newRow("very long") << QString(100000, QLatin1Char('-')) + "MV5_Bla";
    QTest::newRow("family tokens") << "MV5_HP_hp_NTC_CV_CRC_SIL_-CR-ISO";
}

void TestDriverRecordFields::oddTextsAreSafe()
{
    QFETCH(QString, text);

    // Whatever the driver sends, the record stores it and decodes what it can.
    const FirmwareFamily::Classification c = FirmwareFamily::classify(text, false, false);
    // Whatever the input, the classified type is at most three characters and the version is never
    // longer than the text it came from.
    QVERIFY(c.morvaType.size() <= 3);
    QVERIFY(c.version.size() <= text.size());

    DriverParameters rec;
    rec.setFrmVersion(c.version);
    rec.setBarcode(text);
    rec.setModelNumber(text);
    // The stored barcode and the fields decoded from it stay within their fixed lengths, and model
    // texts never grow.
    QVERIFY(rec.barcode().size() <= 20);
    QVERIFY(rec.pcbRev().size() <= 3);
    QVERIFY(rec.mfgCode().size() <= 4);
    QVERIFY(rec.displayModel().size() <= text.size());
    QVERIFY(rec.modelNumber().size() <= text.size());

    // With a listed family set, extreme values go through the limit setters. These calls have no
    // checks, so the row passes as long as they return.
    rec.setFrmVersion(QStringLiteral("MV5_1.3.0"));
    rec.setModelNumber(text);
    rec.setLowmaxCurr(65535);
    rec.setLowmaxVolt(65535);
    rec.setHimaxVolt(0);
    rec.setOpenCktVolt(65535);
    rec.setOprCurr(65535);
    rec.setXferAnalogOutputMin(160);
}

NUV_TEST_MAIN(TestDriverRecordFields)
#include "tst_driverrecordfields.moc"
