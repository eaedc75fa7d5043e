/*
 * Formats and writes nuvctl's lines: results go to one stream, while progress, prompts and
 * percentages go to the other through event. In JSON mode each line is a compact object stamped
 * with the schema number; otherwise it is the local 8-bit text. Every line ends in write, which
 * adds the missing newline and flushes straight away. The shorter prompt forms pass empty strings
 * to the three-argument form.
 */
#include "nuvctloutput.h"

#include <QJsonDocument>

NuvctlOutput::NuvctlOutput(bool json, FILE *results, FILE *progress)
    : m_json(json), m_results(results), m_progress(progress)
{
}

// Each character is checked on its own: codes below 0x20 and 0x7f to 0x9f become "\x" and two hex
// digits (ESC, 0x1b, gives "\x1b"). A backslash is doubled, so a field that already holds the text
// "\x1b" cannot be taken for an escaped ESC.
QString NuvctlOutput::printable(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        const ushort u = c.unicode();
        // C0, DEL and C1: an escape sequence could move the cursor or retitle the terminal
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

// The object comes by value, so "schema" is added to a copy and replaces any "schema" the caller
// set; Compact gives one line with no newline, which write then adds.
QByteArray NuvctlOutput::jsonLine(QJsonObject object) const
{
    object.insert(QStringLiteral("schema"), SchemaVersion);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void NuvctlOutput::write(FILE *stream, QByteArray line)
{
    if (!line.endsWith('\n'))
        line.append('\n');
    // a reader that went away is no reason to stop a driver half programmed
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    // a script waiting on a pipe sees each line as it happens
    std::fflush(stream);
}

void NuvctlOutput::result(const QJsonObject &object, const QString &text)
{
    if (m_json) {
        write(m_results, jsonLine(object));
        return;
    }
    QByteArray line = text.toLocal8Bit();
    // One trailing newline is dropped so that write's own newline does not leave an empty line;
    // the newlines inside multi-line text stay.
    if (line.endsWith('\n'))
        line.chop(1);
    write(m_results, line);
}

void NuvctlOutput::event(const QJsonObject &object, const QString &text)
{
    write(m_progress, m_json ? jsonLine(object) : text.toLocal8Bit());
}

void NuvctlOutput::progress(const QString &text)
{
    // Only the JSON message is trimmed; the text form goes out as given.
    event(QJsonObject{{"event", "message"}, {"message", text.trimmed()}}, text);
}

void NuvctlOutput::prompt(const QString &text)
{
    prompt(text, QString(), QString());
}

void NuvctlOutput::prompt(const QString &text, const QString &fixture)
{
    prompt(text, fixture, QString());
}

void NuvctlOutput::prompt(const QString &text, const QString &fixture, const QString &notice)
{
    QJsonObject object{{"event", "prompt"}, {"message", text}};
    if (!fixture.isEmpty())
        object.insert(QStringLiteral("fixture"), fixture);
    if (!notice.isEmpty())
        object.insert(QStringLiteral("notice"), notice);
    // The text form names the fixture first, e.g. "B: take the driver out".
    event(object, fixture.isEmpty() ? text : fixture + QStringLiteral(": ") + text);
}

void NuvctlOutput::percent(const QString &stage, int percent)
{
    // Stage "write" at 40 gives the text "write 40 %".
    event(QJsonObject{{"event", "progress"}, {"stage", stage}, {"percent", percent}},
          QStringLiteral("%1 %2 %").arg(stage).arg(percent));
}
