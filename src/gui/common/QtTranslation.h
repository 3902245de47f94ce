#pragma once

#include <QLocale>

#include <string>

// Qt's own texts (the buttons of message boxes, the file and folder
// dialogs) in the language the user chose for the program.
namespace TQtTranslation {

// The language of a language file, by its name: "German.lng" is German.
// QLocale::AnyLanguage when the name names no language Qt knows.
QLocale::Language LanguageOfFile(const std::string& languageFileName);

// Loads Qt's translation for the current language of the program into the
// application, in place of the one loaded before; none for English or a
// language Qt has no texts for. True when a translation was installed.
bool Install();

}  // namespace TQtTranslation
