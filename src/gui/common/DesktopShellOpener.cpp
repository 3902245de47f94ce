#include "gui/common/DesktopShellOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool TDesktopShellOpener::Open(const std::string& target)
{
    const QString text = QString::fromStdString(target);
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}
