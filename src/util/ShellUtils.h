#pragma once

#include <memory>
#include <string>

// Opens files, folders and addresses with the desktop's default handler. The
// actual opener is installed by the host (the GUI installs one on the
// desktop services); without one nothing is opened. Tests install a recorder.
class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // `target` is a local path or an absolute address ("https://...",
    // "mailto:..."); the result says whether the handler accepted it.
    virtual bool Open(const std::string& target) = 0;
    // Shows a file in its folder, selected where the file manager can; by
    // default the folder is opened.
    virtual bool ShowItem(const std::string& file);
};

namespace TShellUtils {

void SetOpener(std::shared_ptr<IShellOpener> opener);
std::shared_ptr<IShellOpener> Opener();

// A file or folder: a folder opens in the file manager.
bool ShellOpenFile(const std::string& path);
// The folder of a file, with the file selected where the desktop can.
bool ShowInFolder(const std::string& file);
// A path or a web or mail address.
bool ShellOpen(const std::string& pathOrAddress);
// "mailto:" + address, with "?subject=" and "&body=" when given (escaped;
// CR LF pairs of the body become "%0A").
std::string MailToAddress(const std::string& address, const std::string& subject, const std::string& body);
bool SendMail(const std::string& address, const std::string& subject, const std::string& body);

// Addresses that arrive from the network may only be opened when they are web
// or mail addresses.
bool IsSafeRemoteAddress(const std::string& address);

}  // namespace TShellUtils
