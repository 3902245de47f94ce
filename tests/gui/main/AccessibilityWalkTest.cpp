// Every window of the program, as a screen reader meets it in English and
// in German: no control reads a design-time placeholder while it shows
// another text.
#include "gui/main/MainForm.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/NewsForm.h"
#include "online/NewsCenter.h"

#include "FakeUserDialogs.h"
#include "GuiChecks.h"
#include "GuiTestSupport.h"
#include "MediaFixtures.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using TFindings = std::map<std::string, std::vector<std::string>>;

// Opens a modal window through the main window's command and records
// what it reads wrongly.
void WalkModal(TMainForm& main, const char* command, TFindings& findings)
{
    bool seen = false;
    WhenModalShown([&](QWidget* modal) {
        seen = true;
        findings[modal->objectName().toStdString()] = PlaceholderAccessibleNames(modal);
        modal->close();
    });
    main.findChild<QAction*>(command)->trigger();
    EXPECT_TRUE(seen) << command;
}

}  // namespace

TEST(AccessibilityWalk, EveryWindowReadsWhatItShows)
{
    for (const char* language : {"English.lng", "German.lng"}) {
        SCOPED_TRACE(language);
        TGuiTestEnvironment environment;
        environment.UseLanguage(language);
        TScopedFakeDialogs dialogs;
        TMainForm main;
        main.show();
        main.AddFile(MediaFixtures::Path("av.mp4"));
        TFindings findings;
        findings["MainForm"] = PlaceholderAccessibleNames(&main);
        for (const char* command : {"actToolsOptions", "actHelpAbout", "actFileProperties", "actProfileSettings"})
            WalkModal(main, command, findings);
        // The conversion window of the file, closed as soon as it shows.
        WalkModal(main, "actFileStart", findings);

        THasNewSoftVersionPromptForm::ShowPrompt(std::make_shared<const TLatestSoftVerInfo>(
            "MajorVer=9\nBuildVer=1\nReleaseDate=20240301\nFileURL=https://example.org/a\n\nNotes.\n"));
        findings["HasNewSoftVersionPromptForm"] = PlaceholderAccessibleNames(THasNewSoftVersionPromptForm::Current());
        THasNewSoftVersionPromptForm::Current()->close();

        auto news = std::make_shared<TlxNewsEntry>();
        news->Title = "Spring news";
        news->Content = "First line\r\nSecond line";
        news->URLTitle = "Read more";
        news->URL = "https://example.org/spring.html";
        TNewsForm::ShowNews(news, &main);
        findings["NewsForm"] = PlaceholderAccessibleNames(TNewsForm::Current());
        TNewsForm::Current()->close();

        EXPECT_EQ(findings.size(), 8u);
        for (const auto& [window, wrong] : findings)
            EXPECT_TRUE(wrong.empty()) << window << ": " << ::testing::PrintToString(wrong);
    }
    TlxNewsCenter::ResetInstance();
}
