#pragma once

#include <QLoggingCategory>
#include <QString>

// The station's diagnostic lines by where they come from. Each shows its
// warnings and worse unless the rules say otherwise: QT_LOGGING_RULES, or the
// program's --log and --verbose.
Q_DECLARE_LOGGING_CATEGORY(lcLink)       // nuv.link: serial ports
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)   // nuv.protocol: the driver's answers
Q_DECLARE_LOGGING_CATEGORY(lcController) // nuv.controller: reads, writes, lots
Q_DECLARE_LOGGING_CATEGORY(lcStorage)    // nuv.storage: lists, logs, settings
Q_DECLARE_LOGGING_CATEGORY(lcFirmware)   // nuv.firmware: the upgrade
Q_DECLARE_LOGGING_CATEGORY(lcPrinter)    // nuv.printer: labels

namespace LogRules
{
// Warnings and worse: the window's own console lines are also held back.
QString defaults();
// Rules that show every line of the station's categories and the window's.
QString verbose();
// "nuv.link.debug=true;nuv.firmware=true" as Qt takes rules, one a line; an
// empty text when a rule is not "category[.level]=true|false".
QString fromOption(const QString &option, QString *error);
// Applies --log RULES (as fromOption gives them) over --verbose over the
// defaults. Rules in
// QT_LOGGING_RULES still decide last, as Qt reads them after these.
void apply(bool verbose, const QString &option);
} // namespace LogRules
