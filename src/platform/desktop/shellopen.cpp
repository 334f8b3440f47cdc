/*
 * Decides from the form of a text whether it is a file, a mail address or another address, and
 * passes the matching URL to the desktop.
 */
#include "shellopen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool ShellOpen(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return false;
    // An existing file wins, even one named a@b. A text with a colon, such as mailto:a@b, gets no
    // second prefix.
    QUrl url;
    if (QFileInfo::exists(trimmed))
        url = QUrl::fromLocalFile(QFileInfo(trimmed).absoluteFilePath());
    else if (trimmed.contains(QLatin1Char('@')) && !trimmed.contains(QLatin1Char(':')))
        url = QUrl(QStringLiteral("mailto:") + trimmed);
    else
        url = QUrl::fromUserInput(trimmed);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool SendMailTo(const QString& address, const QString& subject)
{
    return ShellOpen(QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + subject);
}
