/*
 * Defines the station's logging categories, each showing warnings and worse by default, and builds
 * the rule text Qt's filter takes from the defaults, --verbose and the --log option, one rule a
 * line.
 */
#include "logcategories.h"

#include <QRegularExpression>
#include <QStringList>

Q_LOGGING_CATEGORY(lcLink, "nuv.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProtocol, "nuv.protocol", QtWarningMsg)
Q_LOGGING_CATEGORY(lcController, "nuv.controller", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "nuv.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFirmware, "nuv.firmware", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrinter, "nuv.printer", QtWarningMsg)

QString LogRules::defaults()
{
    return QStringLiteral("default.debug=false\ndefault.info=false\nqml.debug=false\n"
                          "qml.info=false\njs.debug=false\njs.info=false");
}

QString LogRules::verbose()
{
    return QStringLiteral("nuv.*=true\ndefault.*=true\nqml.*=true\njs.*=true");
}

QString LogRules::fromOption(const QString &option, QString *error)
{
    // One rule is a category pattern of letters, digits, "_", "*", "." or "-", an optional level,
    // then =true or =false; "nuv.link.debug=true" passes, "nuv.link=yes" does not.
    static const QRegularExpression rule(
        QStringLiteral("^[A-Za-z0-9_*.-]+(\\.(debug|info|warning|critical))?=(true|false)$"));
    QStringList lines;
    // Rules may be split by ";" or newlines; blank pieces are skipped, so "nuv.link=true;;" gives
    // one rule.
    const QStringList parts = option.split(QRegularExpression(QStringLiteral("[;\\n]")));
    for (const QString &p : parts) {
        const QString r = p.trimmed();
        if (r.isEmpty())
            continue;
        if (!rule.match(r).hasMatch()) {
            if (error)
                *error = QStringLiteral("--log: '%1' is not CATEGORY[.LEVEL]=true|false").arg(r);
            // One bad rule discards the whole option, even after good ones.
            return QString();
        }
        lines << r;
    }
    // An option with no rules gives an empty text too, with the hint in error.
    if (lines.isEmpty() && error)
        *error = QStringLiteral("--log needs rules such as nuv.link.debug=true");
    return lines.join(QLatin1Char('\n'));
}

void LogRules::apply(bool verbose, const QString &option)
{
    QStringList rules{defaults()};
    if (verbose)
        rules << LogRules::verbose();
    if (!option.isEmpty())
        rules << option;
    QLoggingCategory::setFilterRules(rules.join(QLatin1Char('\n')));
}
