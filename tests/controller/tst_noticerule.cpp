// When the notification box's notice becomes an earlier verdict, with no
// controller around it.
#include "noticerule.h"
#include "testenvironment.h"

#include <QtTest>

// The enums must be registered as metatypes so addColumn and QFETCH can carry them in the test
// table.
Q_DECLARE_METATYPE(NoticeRule::Kind)
Q_DECLARE_METATYPE(NoticeRule::Event)

class TestNoticeRule : public QObject
{
    Q_OBJECT

private slots:
    void outdated_data();
    void outdated();
};

// A driver verdict or upgrade refusal is expected outdated when a different driver is read, or
// when a program or upgrade starts. A general notice is outdated only by a mended failure it was
// shown before. A failure mended beside a verdict shown after the failure leaves the verdict.
void TestNoticeRule::outdated_data()
{
    using K = NoticeRule::Kind;
    using E = NoticeRule::Event;
    QTest::addColumn<NoticeRule::Kind>("kind");
    QTest::addColumn<QString>("about");
    QTest::addColumn<bool>("predatesFailure");
    QTest::addColumn<NoticeRule::Event>("event");
    QTest::addColumn<QString>("driverRead");
    QTest::addColumn<bool>("outdated");

    // a and b are two distinct driver strings. Only whether they are equal to the driver read
    // matters.
    const QString a = QStringLiteral("VQD50W-1200-42/VQWB82405000410");
    const QString b = QStringLiteral("VQD30W-0700-42/VQWB82405A00600");
    QTest::newRow("program verdict, same driver read again")
        << K::DriverVerdict << a << false << E::DriverRead << a << false;
    QTest::newRow("program verdict, another driver read")
        << K::DriverVerdict << a << false << E::DriverRead << b << true;
    // The notice names no driver, which never matches the driver read, so any read outdates it.
    QTest::newRow("program verdict on no known driver, a driver read")
        << K::DriverVerdict << QString() << false << E::DriverRead << a << true;
    QTest::newRow("program verdict, next program starts")
        << K::DriverVerdict << a << false << E::ProgramStarts << QString() << true;
    QTest::newRow("program verdict, an upgrade starts")
        << K::DriverVerdict << a << false << E::UpgradeStarts << QString() << true;
    QTest::newRow("program verdict, a failure beside it mended")
        << K::DriverVerdict << a << false << E::FailureMended << QString() << false;
    QTest::newRow("upgrade refused, same driver read again")
        << K::UpgradeVerdict << a << false << E::DriverRead << a << false;
    QTest::newRow("upgrade refused, another driver read")
        << K::UpgradeVerdict << a << false << E::DriverRead << b << true;
    QTest::newRow("upgrade refused, next upgrade starts")
        << K::UpgradeVerdict << a << false << E::UpgradeStarts << QString() << true;
    QTest::newRow("upgrade refused, a program starts")
        << K::UpgradeVerdict << a << false << E::ProgramStarts << QString() << true;
    QTest::newRow("import result, a driver read")
        << K::General << QString() << false << E::DriverRead << b << false;
    QTest::newRow("import result, an upgrade starts")
        << K::General << QString() << false << E::UpgradeStarts << QString() << false;
    // The predatesFailure flag alone separates this row from the row below. With the same event
    // and kind, only a notice shown before the failure is outdated by its mending.
    QTest::newRow("import result shown before a failed save, save mended")
        << K::General << QString() << true << E::FailureMended << QString() << true;
    QTest::newRow("notice shown after the failure, failure mended")
        << K::General << QString() << false << E::FailureMended << QString() << false;
    QTest::newRow("program verdict shown before a failure, failure mended")
        << K::DriverVerdict << a << true << E::FailureMended << QString() << true;
}

void TestNoticeRule::outdated()
{
    QFETCH(NoticeRule::Kind, kind);
    QFETCH(QString, about);
    QFETCH(bool, predatesFailure);
    QFETCH(NoticeRule::Event, event);
    QFETCH(QString, driverRead);
    QFETCH(bool, outdated);
    // Only kind, driver and predatesFailure are set. The rows depend on nothing else in the
    // notice.
    NoticeRule::Notice n;
    n.kind = kind;
    n.driver = about;
    n.predatesFailure = predatesFailure;
    // driverRead is passed empty for every event other than DriverRead.
    QCOMPARE(NoticeRule::outdated(n, event, driverRead), outdated);
}

NUV_TEST_MAIN(TestNoticeRule)
#include "tst_noticerule.moc"
