#pragma once

#include "util/ShellUtils.h"

// Opens paths and addresses with the desktop's handlers (file manager,
// browser, mail program).
class TDesktopShellOpener final : public IShellOpener {
public:
    bool Open(const std::string& target) override;
};
