#pragma once

#include "support/TempFolder.h"

#include <functional>
#include <string>

class QWidget;

// A home of the test's own, with the program folder of the build tree (its
// Profiles/ and Language/), a fresh settings file and the English texts.
// Windows created meanwhile see the program as a user would on a first
// start.
class TGuiTestEnvironment {
public:
    TGuiTestEnvironment();
    ~TGuiTestEnvironment();
    TGuiTestEnvironment(const TGuiTestEnvironment&) = delete;
    TGuiTestEnvironment& operator=(const TGuiTestEnvironment&) = delete;

    // "English.lng", "German.lng", ...
    void UseLanguage(const std::string& languageFileName);
    const TempFolder& Home() const { return FHome; }

private:
    TempFolder FHome;
    ScopedEnv FHomeEnv;
    ScopedEnv FConfigEnv;
};

// Runs `action` with the next modal window as soon as it is open, from the
// modal window's own event loop; a test then calls the code that opens it
// (Execute, exec). Fails the test when none opens within the time.
void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs = 10000);
