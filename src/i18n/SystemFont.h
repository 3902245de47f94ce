#pragma once

#include <string>

// The font that windows use when a language keeps the system font (the menu
// font of the desktop). The GUI sets it from the application's font at start;
// GUI-free code and tests see the stand-in below until then.
struct TSystemFont {
    std::string Name = "Sans Serif";
    int Size = 9;  // points
};

namespace TlxSystemFont {

TSystemFont Get();
void Set(const TSystemFont& font);

// Whether the user's locale writes a Far-Eastern or Middle-Eastern script;
// it follows the locale of the messages.
bool IsFarOrMiddleEasternLocale();

}  // namespace TlxSystemFont
