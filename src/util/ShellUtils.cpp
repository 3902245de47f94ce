/*
 * Passes paths and addresses to the IShellOpener that the host has installed, and answers false
 * when there is none or the target is empty. The opening functions take their own reference
 * through Opener, so the lock is free while the handler runs and a replaced opener lives until its
 * call ends. SendMail first builds a mailto address and then goes the same way.
 */
#include "util/ShellUtils.h"

#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <mutex>

bool IShellOpener::ShowItem(const std::string& file)
{
    return Open(TFileUtils::ExtractFilePath(file));
}

namespace TShellUtils {
namespace {

std::mutex openerLock;
std::shared_ptr<IShellOpener> installedOpener;

std::string EscapeMailText(const std::string& text)
{
    // The percent sign goes first, or the escapes added below would be escaped again: "<" would
    // end as "%253C".
    std::string result = TStrUtils::ReplaceAll(text, "%", "%25");
    result = TStrUtils::ReplaceAll(result, "<", "%3C");
    result = TStrUtils::ReplaceAll(result, ">", "%3E");
    result = TStrUtils::ReplaceAll(result, "?", "%3F");
    return TStrUtils::ReplaceAll(result, "&", "%26");
}

bool OpenWithHandler(const std::string& target)
{
    const auto opener = Opener();
    return opener && !target.empty() && opener->Open(target);
}

}  // namespace

void SetOpener(std::shared_ptr<IShellOpener> opener)
{
    std::lock_guard lock(openerLock);
    installedOpener = std::move(opener);
}

std::shared_ptr<IShellOpener> Opener()
{
    std::lock_guard lock(openerLock);
    return installedOpener;
}

bool ShellOpenFile(const std::string& path)
{
    return OpenWithHandler(path);
}

bool ShowInFolder(const std::string& file)
{
    const auto opener = Opener();
    return opener && !file.empty() && opener->ShowItem(file);
}

bool ShellOpen(const std::string& pathOrAddress)
{
    return OpenWithHandler(pathOrAddress);
}

std::string MailToAddress(const std::string& address, const std::string& subject, const std::string& body)
{
    std::string url = "mailto:" + address;
    if (!subject.empty() || !body.empty()) {
        url += "?";
        if (!subject.empty())
            url += "subject=" + EscapeMailText(subject);
        if (!subject.empty() && !body.empty())
            url += "&";
        // Line breaks are replaced after the escaping, so that the percent sign of "%0A" stays as
        // it is.
        if (!body.empty())
            url += "body=" + TStrUtils::ReplaceAll(EscapeMailText(body), "\r\n", "%0A");
    }
    return url;
}

bool SendMail(const std::string& address, const std::string& subject, const std::string& body)
{
    return OpenWithHandler(MailToAddress(address, subject, body));
}

bool IsSafeRemoteAddress(const std::string& address)
{
    const std::string trimmed = TStrUtils::Trim(address);
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const std::string_view prefix(scheme);
        if (trimmed.size() > prefix.size() && TStrUtils::SameText(trimmed.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

}  // namespace TShellUtils
