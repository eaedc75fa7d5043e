// The station's branding: the customer's logo and colour, read from their files.
#include "nuvgui.h"

#include "logcategories.h"
#include "userdialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>

#include <sys/stat.h>

namespace
{
// Branding files hold a line of text.
constexpr qint64 kMaxBrandingFileBytes = 4096;
// The header shows the logo at this height; a logo that would be wider there
// than kMaxLogoWidth, or a file larger than kMaxLogoFileBytes, is no logo.
constexpr int kHeaderLogoHeight = 95;
constexpr int kMaxLogoWidth = 4096;
constexpr qint64 kMaxLogoFileBytes = 16 * 1024 * 1024;
// Decoding costs 4 bytes a pixel, whatever size it is shown at.
constexpr qint64 kMaxLogoPixels = 1024 * 1024;

// Why the logo cannot be shown, or nothing when it can: an image among the
// resources, or a local image file of a sane size. A network address is never
// fetched.
QString logoRefusal(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty() || scheme == QLatin1String("qrc"))
        return QString(); // resolved among the resources
    if (!url.isLocalFile())
        return QStringLiteral("is not a local file");
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    if (info.size() > kMaxLogoFileBytes)
        return QStringLiteral("is larger than %1 bytes").arg(kMaxLogoFileBytes);
    const QSize size = QImageReader(path).size(); // from the image's header alone
    if (size.isEmpty())
        return QStringLiteral("is not an image");
    if (qint64(size.width()) * size.height() > kMaxLogoPixels)
        return QStringLiteral("is %1 x %2 pixels, more than %3")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxLogoPixels);
    if (qint64(size.width()) * kHeaderLogoHeight > qint64(kMaxLogoWidth) * size.height())
        return QStringLiteral("is too wide for the header");
    return QString();
}
} // namespace

QString NUVGUI::brandingLine(const QString &fileName)
{
    // a branding file is a line of text: a FIFO, a folder, a device or a huge
    // file is never read, so start-up neither hangs nor fills the memory
    QString refusal;
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        refusal = QStringLiteral("%1 is not a regular file").arg(fileName);
    else if (info.size() > kMaxBrandingFileBytes)
        refusal =
            QStringLiteral("%1 is larger than %2 bytes").arg(fileName).arg(kMaxBrandingFileBytes);
    QFile file(fileName);
    QByteArray head;
    if (refusal.isEmpty()) {
        if (!file.open(QIODevice::ReadWrite)) {
            refusal = file.errorString();
        } else {
            // it may have been replaced since it was looked at
            struct stat st;
            if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode))
                refusal = QStringLiteral("%1 is not a regular file").arg(fileName);
            else if ((head = file.read(kMaxBrandingFileBytes + 1)).size() > kMaxBrandingFileBytes)
                refusal = QStringLiteral("%1 is larger than %2 bytes")
                              .arg(fileName)
                              .arg(kMaxBrandingFileBytes);
            file.close();
        }
    }
    if (!refusal.isEmpty()) {
        qCWarning(lcController).noquote()
            << "branding file not read:" << refusal << "- the default applies";
        UserDialogs::instance()->messageBox(QMessageBox::Information, QStringLiteral("error"),
                                            refusal, QString(), QMessageBox::Ok);
        return QString();
    }
    QTextStream in(head);
    return in.readLine();
}

void NUVGUI::readBranding()
{
    const QString line = brandingLine(QStringLiteral("./CustomerLogo.txt"));
    if (!line.isEmpty())
        m_customerLogo = QUrl(line);
    qCDebug(lcController) << "m_customerLogo is " << m_customerLogo;
    if (!m_customerLogo.toString().contains(QLatin1String(".png")))
        m_customerLogo = QUrl(QStringLiteral("NUVLogoNew.png"));
    const QString refusal = logoRefusal(m_customerLogo);
    if (!refusal.isEmpty()) {
        qCWarning(lcController).noquote() << "customer logo" << m_customerLogo.toString() << refusal
                                          << "- the default logo is shown";
        tellOperator(OperatorNotice::Kind::LogoNotShown, {m_customerLogo.toString(), refusal});
        m_customerLogo = QUrl(QStringLiteral("NUVLogoNew.png"));
    }
}

void NUVGUI::readCustomerColor()
{
    QString color = brandingLine(QStringLiteral("./CustomerColors.txt")).trimmed();
    if (color.isEmpty())
        color = QStringLiteral("#af1e23");
    m_customerColor = color;
    qCDebug(lcController) << "m_customerColor is " << m_customerColor;
    if (!m_customerColor.contains(QLatin1Char('#'))) {
        m_customerColor.prepend(QLatin1Char('#'));
        qCDebug(lcController) << "m_customerColor is " << m_customerColor;
    }
}
