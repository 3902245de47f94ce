/*
 * Checks that a language file's name selects Qt's locale and that installing the matching
 * translation changes the text of Qt's own Cancel button.
 */
#include "gui/common/QtTranslation.h"

#include "GuiTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(QtTranslation, QtsOwnButtonsFollowTheProgramsLanguage)
{
    EXPECT_EQ(TQtTranslation::LanguageOfFile("German.lng"), QLocale::German);
    EXPECT_EQ(TQtTranslation::LanguageOfFile("french.lng"), QLocale::French);
    EXPECT_EQ(TQtTranslation::LanguageOfFile("Klingonisch.lng"), QLocale::AnyLanguage);

    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    TGuiTestEnvironment environment;
    environment.UseLanguage("German.lng");
    ASSERT_TRUE(TQtTranslation::Install());
    EXPECT_EQ(cancel(), "Abbrechen");

    // Switching back must also withdraw the German text: with no translator answering, translate()
    // returns its source text.
    environment.UseLanguage("English.lng");
    EXPECT_FALSE(TQtTranslation::Install());
    EXPECT_EQ(cancel(), "Cancel");
}
