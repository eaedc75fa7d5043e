// The production log of a lot, and the fixture's notification box.
#include "fixturecontroller.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "productionlog.h"

#include <QDateTime>

QString FixtureController::logFilePath() const
{
    return m_lotRun->logPath();
}

QString FixtureController::buildLogRow()
{
    // Building a row also runs verifyProgramming, so the row carries the current verification and
    // may raise the duplicate flag.
    return ProductionLog::buildRow(*m_display, verifyProgramming(), QDateTime::currentDateTime());
}

bool FixtureController::writeLogLine(const QString &line, QString *why)
{
    // On success, why is left untouched. On failure the failure is shown first, and the reason is
    // then handed back only when why is not null.
    QString reason;
    if (m_lotRun->writeLine(line, &reason))
        return true;
    reportLogFailure(m_lotRun->logPath(), reason);
    if (why)
        *why = reason;
    return false;
}

void FixtureController::reportLogFailure(const QString &path, const QString &why)
{
    // a production record that silently goes missing is worse than a stopped line
    reportSaveFailure(QStringLiteral("Production log"), path, why);
}

void FixtureController::reportSaveFailure(const QString &what, const QString &path,
                                          const QString &why)
{
    qCWarning(lcController).noquote() << what << "not written:" << path << why;
    // The prefix "<what> NOT written: " is the key by which clearSaveFailure mends this line, so
    // both must build it the same way.
    standNote(what + QStringLiteral(" NOT written: "), OperatorNotice::Kind::SaveFailed,
              {what, path});
}

void FixtureController::clearSaveFailure(const QString &what)
{
    mendNote(what + QStringLiteral(" NOT written: "));
}

void FixtureController::standNote(const QString &prefix, OperatorNotice::Kind kind,
                                  const QStringList &args)
{
    announce(m_box.standLine(prefix, kind, args));
}

void FixtureController::mendNote(const QString &prefix)
{
    announce(m_box.mendLine(prefix));
}

void FixtureController::markNotice(NoticeRule::Kind kind, const QString &driver)
{
    m_box.mark(kind, driver);
}

QString FixtureController::driverIdentity() const
{
    // Empty only when both the barcode and the model are empty. With one of them known the result
    // still has its slash, as in "ABC/" for a model with no barcode.
    if (m_display->barcode().isEmpty() && m_display->modelNumber().isEmpty())
        return QString();
    return m_display->modelNumber() + QLatin1Char('/') + m_display->barcode();
}

void FixtureController::noticeEvent(NoticeRule::Event event, const QString &driver)
{
    announce(m_box.event(event, driver));
}

void FixtureController::labelNotPrinted(const QString &why)
{
    standNote(QStringLiteral("Label NOT printed: "), OperatorNotice::Kind::LabelNotPrinted, {why});
}

void FixtureController::printerPortNotOpened(const QString &port, const QString &why)
{
    standNote(QStringLiteral("Label printer port NOT opened: "),
              OperatorNotice::Kind::PrinterPortNotOpened, {port, why});
}

void FixtureController::labelPrinted()
{
    // One printed label clears both notes, the print failure and the printer port failure.
    mendNote(QStringLiteral("Label NOT printed: "));
    mendNote(QStringLiteral("Label printer port NOT opened: "));
}

// Takes a free colour and text, while the overload below takes a notice kind whose box decides
// both. Each announces whatever line the box returns.
void FixtureController::tellOperator(const QString &color, const QString &text)
{
    announce(m_box.tell(color, text));
}

void FixtureController::tellOperator(OperatorNotice::Kind kind, const QStringList &args)
{
    announce(m_box.tell(kind, args));
}
