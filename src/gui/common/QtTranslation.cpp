/*
 * Keeps at most one Qt translator installed, matching the program's language. Install drops the
 * old one, derives the language from the language file's name and keeps the new one only if
 * loading and installing both succeed.
 */
#include "gui/common/QtTranslation.h"

#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace TQtTranslation {

QLocale::Language LanguageOfFile(const std::string& languageFileName)
{
    const QString name = QString::fromStdString(TFileUtils::BaseName(languageFileName));
    // Starts after C, which is not a real language. A base name of "german" matches Qt's "German".
    for (int value = QLocale::C + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
            return language;
    }
    return QLocale::AnyLanguage;
}

namespace {

std::unique_ptr<QTranslator> installed;

}  // namespace

bool Install()
{
    // Done before any early return, so that switching to English brings back Qt's built-in texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const TlxMultiLang& manager = TlxMultiLang::Instance();
    if (manager.IsEnglishMode())
        return false;
    const QLocale::Language language = LanguageOfFile(manager.LanguageFileName());
    if (language == QLocale::AnyLanguage)
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return false;
    // The application does not own its translators; this keeps the object alive.
    installed = std::move(translator);
    return true;
}

}  // namespace TQtTranslation
