#include "app/Options.h"
#include "gui/main/SettingsProblems.h"
#include "util/FileLock.h"

#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// What the window tells about a settings file it cannot read or write.
class SettingsProblemsTest : public ::testing::Test {
protected:
    ~SettingsProblemsTest() override { TOptions::SetProblemHandler(nullptr); }

    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    QWidget window;
};

TEST_F(SettingsProblemsTest, AFileThatCannotBeReadIsToldOnceInTheUsersLanguage)
{
    // A folder at the file's name cannot be read, whoever the user is.
    std::filesystem::create_directories(TOptions::Instance().FileName());
    environment.UseLanguage("German.lng");
    TSettingsProblems::Install(&window);
    EXPECT_TRUE(dialogs->Messages.empty());  // the box waits for the event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs->Messages[0].Owner, &window);
    EXPECT_EQ(dialogs->Messages[0].Text.toStdString(),
              "Die Einstellungsdatei '" + TOptions::Instance().FileName()
                  + "' kann nicht gelesen werden (not an ordinary file (a folder)). Das Programm arbeitet mit den "
                    "Standardeinstellungen und lässt die Datei unverändert.");
    // The writes that this file refuses add no box of their own.
    TOptions::Instance().SetPreviewMute(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(TOptions::Instance().FileName()));
}

TEST_F(SettingsProblemsTest, AWriteThatFailsOnAnyThreadIsShownOnTheMainThread)
{
    TOptions& options = TOptions::Instance();
    options.SetPreviewMute(false);
    TSettingsProblems::Install(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->Messages.empty());  // the file reads well

    // Another program holds the file for longer than a writer waits; the
    // update check writes from a thread of its own.
    TFileLock::SetWaitLimit(std::chrono::milliseconds(50));
    const int fd = open(options.FileName().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::thread([&] { options.SetCheckForUpdatesNextDate(45000); }).join();
    close(fd);
    TFileLock::SetWaitLimit(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text.toStdString(), "The settings could not be saved to '" + options.FileName()
                                                           + "': another program holds the file locked");
}
