#pragma once

// What a change of language does while the program runs: Qt's own texts
// follow, then every open window is translated again, its accessible names
// are taken from the new captions, and a window that listens is told last,
// so that it can lay itself out for the new texts.
namespace TLanguageSwitch {

// Hooks the switch into the translation manager and loads Qt's texts for the
// current language. Call once after the application object exists.
void Install();

// The work of a switch, for every top-level window.
void TranslateOpenWindows();

}  // namespace TLanguageSwitch
