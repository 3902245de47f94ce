/*
 * Turns text into a URL and hands it to the desktop. A leading slash marks a local file; other
 * text is parsed strictly, so that a malformed address answers false without reaching the desktop.
 */
#include "gui/common/DesktopShellOpener.h"

#include "util/DesktopServices.h"
#include "util/FileUtils.h"

#include <QDesktopServices>
#include <QUrl>

bool TDesktopShellOpener::Open(const std::string& target)
{
    const QString text = QString::fromStdString(target);
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool TDesktopShellOpener::ShowItem(const std::string& file)
{
    // The opener holds no state: the fallback need not outlive this one.
    TDesktopServices::ShowItem(file, [folder = TFileUtils::ExtractFilePath(file)] { TDesktopShellOpener().Open(folder); });
    return true;
}
