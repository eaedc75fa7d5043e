#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// Where nuvctl speaks: results on one stream (a JSON object per line, or
// readable text), progress and prompts on the other, so a script reading the
// results never sees a prompt. With JSON, the progress stream carries JSON
// lines too, each an "event". Every line goes out whole, at once.
class NuvctlOutput
{
public:
    // The "schema" key of every JSON line: raised when a key changes meaning.
    static constexpr int SchemaVersion = 1;

    NuvctlOutput(bool json, FILE *results = stdout, FILE *progress = stderr);

    bool json() const { return m_json; }
    // A field from outside (a USB serial number, a port name) fit for a
    // terminal: control characters and the backslash escaped ("\x1b", "\\").
    static QString printable(const QString &field);
    // One result: the object as a line of JSON, or `text` (one or more lines).
    void result(const QJsonObject &object, const QString &text);
    // A line for the operator: {"event":"message","message":...} with JSON.
    void progress(const QString &text);
    // A prompt the operator acts on (plug the next driver in, take it out).
    void prompt(const QString &text);
    // The same at one fixture of several: {"event":"prompt","fixture":...}, "FIXTURE: text".
    void prompt(const QString &text, const QString &fixture);
    // Either, with the notice's name as "notice" (none when empty); no
    // fixture when `fixture` is empty.
    void prompt(const QString &text, const QString &fixture, const QString &notice);
    // A stage's percentage: "STAGE N %", or {"event":"progress",...}.
    void percent(const QString &stage, int percent);
    // Any event on the progress stream: `object` with JSON, else `text`.
    void event(const QJsonObject &object, const QString &text);

private:
    void write(FILE *stream, QByteArray line);
    QByteArray jsonLine(QJsonObject object) const;

    bool m_json;
    FILE *m_results;
    FILE *m_progress;
};
