#pragma once

#include "util/ShellUtils.h"

// Opens paths and addresses with the desktop's handlers (file manager,
// browser, mail program).
class TDesktopShellOpener final : public IShellOpener {
public:
    bool Open(const std::string& target) override;
    // Through the file manager's interface; the folder opens when no file
    // manager answers it.
    bool ShowItem(const std::string& file) override;
};
