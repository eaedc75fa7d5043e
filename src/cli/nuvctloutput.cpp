#include "nuvctloutput.h"

#include <QJsonDocument>

NuvctlOutput::NuvctlOutput(bool json, FILE *results, FILE *progress)
    : m_json(json), m_results(results), m_progress(progress)
{
}

void NuvctlOutput::result(const QJsonObject &object, const QString &text)
{
    QByteArray line;
    if (m_json) {
        line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    } else {
        line = text.toLocal8Bit();
        if (line.endsWith('\n'))
            line.chop(1);
    }
    line.append('\n');
    // a reader that went away is no reason to stop a driver half programmed
    std::fwrite(line.constData(), 1, size_t(line.size()), m_results);
    std::fflush(m_results);
}

void NuvctlOutput::progress(const QString &text)
{
    QByteArray line = text.toLocal8Bit();
    if (!line.endsWith('\n'))
        line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), m_progress);
    std::fflush(m_progress);
}
