#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// Where nuvctl speaks: results on one stream (a JSON object per line, or
// readable text), progress and prompts on the other, so a script reading the
// results never sees a prompt.
class NuvctlOutput
{
public:
    NuvctlOutput(bool json, FILE *results = stdout, FILE *progress = stderr);

    bool json() const { return m_json; }
    // One result: the object as a line of JSON, or `text` (one or more lines).
    void result(const QJsonObject &object, const QString &text);
    void progress(const QString &text);

private:
    bool m_json;
    FILE *m_results;
    FILE *m_progress;
};
