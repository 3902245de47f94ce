#pragma once

#include <functional>
#include <string>

class QWidget;

// What the screenshot programs share. Such a program shows a window on the
// display it is given (xvfb-run) and saves pictures of it, for a look at the
// layout in a language; it is no test and runs outside the test suite.

// Saves the pictures of one program run under
// <folder>/<kind>-<language>-<name>.png.
class TScreenshots {
public:
    TScreenshots(std::string folder, std::string prefix);

    // Writes the window as <...>-<name>.png and the whole screen as
    // <...>-<name>-screen.png, and prints the first name.
    void Shoot(QWidget& window, const std::string& name) const;

private:
    std::string FFolder;
    std::string FPrefix;
};

// The whole life of a screenshot program called as
// `<program> <folder> <language file>`: a home of its own, the build's
// program folder, the language, the application with the form translator
// and calls handed to the main thread. Runs `shots` in between and returns
// its exit code (2 and the usage text when the arguments are wrong).
int RunScreenshotProgram(int argc, char** argv, const std::string& kind,
                         const std::function<int(const TScreenshots&)>& shots);

// Serves the application's events until `done` or the time is up; false when
// the time ran out.
bool ServeEventsUntil(const std::function<bool()>& done, int milliseconds);

// Serves the application's events for the time given.
void ServeEvents(int milliseconds);
