// Access control: the design password and the engineering-values flag.
#include "nuvgui.h"

#include "designpassword.h"

#include <QDir>

QByteArray NUVGUI::makeHash(QString pwd)
{
    return DesignPassword::makeHash(pwd);
}

QString NUVGUI::passWord(QString pword, bool createPword)
{
    DesignPassword file(QDir::currentPath());
    m_designPassword = createPword ? file.store(pword) : file.stored();
    if (createPword && !file.error().isEmpty())
        reportSaveFailure(QStringLiteral("Design password"), file.path(), file.error());
    return m_designPassword;
}
