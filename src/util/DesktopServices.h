#pragma once

#include <functional>
#include <memory>
#include <string>

// Shows the desktop's notifications. The host installs one (the GUI installs
// the session bus's); without one, notifications are dropped. Tests install a
// recorder.
class IDesktopNotifier {
public:
    virtual ~IDesktopNotifier() = default;
    // A short summary and a body of a line or two, under the program's name.
    virtual void Notify(const std::string& summary, const std::string& body) = 0;
};

// Services of the user's desktop on the session bus. Every call is sent
// without waiting for the answer, so that a slow or hung service never holds
// up the caller's thread (which must run a Qt event loop for the answers);
// where no session bus or no such service runs, nothing happens beyond the
// documented fallback.
namespace TDesktopServices {

void SetNotifier(std::shared_ptr<IDesktopNotifier> notifier);
// Through the installed notifier, if any.
void Notify(const std::string& summary, const std::string& body);

// The desktop's notification service (org.freedesktop.Notifications).
std::shared_ptr<IDesktopNotifier> SessionBusNotifier();

// Asks the file manager (org.freedesktop.FileManager1) to show `file`
// selected in its folder; `failed` is called (on this thread, later) when no
// file manager takes the request.
void ShowItem(const std::string& file, std::function<void()> failed);

}  // namespace TDesktopServices
