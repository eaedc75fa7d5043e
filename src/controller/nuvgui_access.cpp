// Access control: the design password and the engineering-values flag.
#include "nuvgui.h"

#include "designpassword.h"
#include "logcategories.h"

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
    QString why;
    if (m_designPassword == DesignPassword::Unreadable)
        file.stored(&why);
    // said once while it lasts: the mode dialog reads the file at every key
    if (why != m_passwordFileProblem) {
        m_passwordFileProblem = why;
        if (!why.isEmpty()) {
            // a password that cannot be read is still a password: design mode stays locked
            qCWarning(lcController).noquote()
                << "design password file" << file.path() << "cannot be read:" << why
                << "- design mode stays locked";
            tellOperator(OperatorNotice::Kind::DesignLocked, {file.path(), why});
        }
    }
    return m_designPassword;
}
