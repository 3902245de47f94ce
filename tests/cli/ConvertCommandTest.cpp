#include "../app/AppTestFolder.h"
#include "../conversion/FakeEncoder.h"
#include "MediaFixtures.h"
#include "cli/CliCommand.h"
#include "cli/ConvertCommand.h"
#include "util/FileUtils.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <sstream>

// `convoy-cli convert` and `convoy-cli profiles` in this process, with a
// stand-in for the encoding component and the shipped profiles in a program
// folder of the test's own.
class ConvertCommandTest : public AppTestFolder {
protected:
    struct TResult {
        int ExitCode;
        std::string Out;
        std::string Err;
    };

    void SetUp() override
    {
        AppTestFolder::SetUp();
        TSyncCall::RegisterMainThread(nullptr);
        std::filesystem::create_directories(program.Path() + "Profiles");
        for (const char* name : {"MP3.xml", "MP4.xml", "WAV.xml"})
            std::filesystem::copy_file(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + name,
                                       program.Path() + "Profiles/" + name);
    }
    void TearDown() override
    {
        TSyncCall::UnregisterMainThread();
        AppTestFolder::TearDown();
    }

    TResult Convert(const std::vector<std::string>& args)
    {
        TConvertEnvironment environment;
        environment.Cores = 4;
        environment.CreateEncoder = [this] {
            auto encoder = std::make_unique<TFakeEncoder>();
            encoder->AutoRun = true;
            encoder->FailOutputs = failOutputs;
            calls = encoder->Log;
            return encoder;
        };
        std::ostringstream output, errors;
        const int exitCode = RunConvert(args, output, errors, environment);
        return {exitCode, output.str(), errors.str()};
    }

    std::string Source(const std::string& fixture, const std::string& name) const
    {
        const std::string target = in.Path() + name;
        std::filesystem::copy_file(MediaFixtures::Path(fixture), target);
        return target;
    }

    TempFolder in;
    TempFolder out;
    std::set<std::string> failOutputs;
    std::shared_ptr<std::vector<std::string>> calls;

    bool Assigned(const std::string& outputName) const
    {
        return std::find(calls->begin(), calls->end(), "AssignOutput " + outputName) != calls->end();
    }
};

TEST_F(ConvertCommandTest, WrongUsageGivesTheUsageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--overwrite"},
        {"--jobs", "0", "a.wav"},
        {"--jobs", "two", "a.wav"},
        {"--jobs=", "a.wav"},
        {"--bogus", "a.wav"},
        {"a.wav", "--profile"},
    };
    for (const auto& args : cases) {
        const TResult result = Convert(args);
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        EXPECT_NE(result.Err.find("usage: convoy-cli convert [--profile NAME]"), std::string::npos) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(ConvertCommandTest, AProfileIsNamedByItsDisplayNameOrItsFile)
{
    const std::string wav = Source("tone.wav", "a.wav");
    struct TCase {
        std::string Profile;
        int ExitCode;
        std::string Expected;  // in the output, or in the errors for a failure
    };
    const std::string notAProfile = in.Write("notes.xml", "<nothing/>");
    const TCase cases[] = {
        {"MP3 Audio (.mp3)", 0, "Profile: MP3 Audio (.mp3)\n"},
        {"wav audio (.WAV)", 0, "Profile: WAV Audio (.wav)\n"},
        {program.Path() + "Profiles/MP4.xml", 0, "Profile: MP4 Video (H.264 + AAC) (.mp4)\n"},
        {"", 0, "Profile: MP3 Audio (.mp3)\n"},  // the first in sorted order
        {"MP3 Audio", 2, "unknown profile 'MP3 Audio'"},
        {notAProfile, 2, "is not a"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"--output", out.Path(), "--overwrite", wav};
        if (!c.Profile.empty())
            args.insert(args.begin(), {"--profile", c.Profile});
        const TResult result = Convert(args);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Profile << result.Err;
        EXPECT_NE((c.ExitCode == 0 ? result.Out : result.Err).find(c.Expected), std::string::npos)
            << c.Profile << "\n" << result.Out << result.Err;
    }

    // The stored last used profile is the default.
    TOptions::Instance().SetLastUsedProfile("WAV Audio (.wav)");
    EXPECT_NE(Convert({"--output", out.Path(), wav}).Out.find("Profile: WAV Audio (.wav)\n"), std::string::npos);
}

TEST_F(ConvertCommandTest, PrintsEveryStateChangeTheOverallProgressAndASummary)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string text = Source("text.txt", "b.txt");
    const std::string flac = Source("tone.flac", "c.flac");
    failOutputs.insert(out.Path() + "c.mp3");
    const TResult result = Convert({"--profile", "MP3 Audio (.mp3)", "--output", out.Path(), wav, text, flac});
    EXPECT_EQ(result.ExitCode, 1);
    const std::string expected =
        "Profile: MP3 Audio (.mp3)\n"
        "[1/2] a.wav -> " + out.Path() + "a.mp3: Wait\n"
        "[2/2] c.flac -> " + out.Path() + "c.mp3: Wait\n"
        + text + ": not converted: ";
    EXPECT_EQ(result.Out.substr(0, expected.size()), expected) << result.Out;
    const std::string progress =
        "[1/2] a.wav: 50%\n"
        "Overall: 20%\n"  // 500 of 2500 ms
        "[1/2] a.wav: 100%\n"
        "Overall: 40%\n"
        "[1/2] a.wav: Finish\n"
        "Overall: 60%\n"  // the whole 1500 ms of a.wav
        "[2/2] c.flac: 50%\n"
        "Overall: 80%\n"
        "[2/2] c.flac: 100%\n"
        "Overall: 100%\n"
        "[2/2] c.flac: Error: Error while decoding stream #0:0\n"
        "Converted 1 of 3 files\n"
        "  done: " + wav + " -> " + out.Path() + "a.mp3\n"
        "  failed: " + flac + ": Error while decoding stream #0:0\n"
        "  not converted: " + text + ": ";
    EXPECT_NE(result.Out.find(progress), std::string::npos) << result.Out;
    // The failed task leaves no empty file; the source files are as they were.
    EXPECT_TRUE(TFileUtils::FileExists(out.Path() + "a.mp3"));
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "c.mp3"));
    EXPECT_EQ(TFileUtils::FileSize(wav), TFileUtils::FileSize(MediaFixtures::Path("tone.wav")));

    // Jobs: as many as cores, at most one per file; codec threads share the cores.
    EXPECT_NE(std::find(calls->begin(), calls->end(), "StartTasks 3"), calls->end());
    EXPECT_NE(std::find(calls->begin(), calls->end(), "SetCodecThreadCount 1"), calls->end());
}

TEST_F(ConvertCommandTest, JobsShareTheCoresBetweenTheirCodecs)
{
    const std::string wav = Source("tone.wav", "a.wav");
    struct TCase {
        std::vector<std::string> Jobs;
        const char* Start;
        const char* Threads;
    };
    const TCase cases[] = {
        {{}, "StartTasks 1", "SetCodecThreadCount 4"},
        {{"--jobs", "1"}, "StartTasks 1", "SetCodecThreadCount 4"},
        {{"--jobs=2"}, "StartTasks 2", "SetCodecThreadCount 2"},
        {{"--jobs", "8"}, "StartTasks 8", "SetCodecThreadCount 1"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Jobs;
        args.insert(args.end(), {"--output", out.Path(), "--overwrite", wav});
        ASSERT_EQ(Convert(args).ExitCode, 0);
        const std::vector<std::string>& run = *calls;  // this run's encoder
        // The thread count is set before the task is queued, the start comes after.
        const auto threads = std::find(run.begin(), run.end(), c.Threads);
        const auto start = std::find(run.begin(), run.end(), c.Start);
        ASSERT_NE(threads, run.end()) << c.Threads;
        ASSERT_NE(start, run.end()) << c.Start;
        EXPECT_LT(threads, start);
    }
}

TEST_F(ConvertCommandTest, OverwriteHoldsForOneRunAndTheStoredFolderIsTheDefault)
{
    const std::string wav = Source("tone.wav", "a.wav");
    TOptions::Instance().SetOutputPath(out.Path());
    out.Write("a.mp3", "older");

    EXPECT_EQ(Convert({wav}).ExitCode, 0);
    EXPECT_TRUE(Assigned(out.Path() + "a[1].mp3"));
    EXPECT_EQ(Convert({"--overwrite", wav}).ExitCode, 0);
    EXPECT_TRUE(Assigned(out.Path() + "a.mp3"));
    EXPECT_EQ(TOptions::Instance().DestFileExistAction(), 0);

    // The output folder is made when missing.
    EXPECT_EQ(Convert({"--output", out.Path() + "new/sub", wav}).ExitCode, 0);
    EXPECT_TRUE(Assigned(out.Path() + "new/sub/a.mp3"));
}

TEST_F(ConvertCommandTest, RelativeNamesAreHandedOnAbsolute)
{
    // A name whose start looks like a protocol is still a file of the current folder.
    Source("tone.wav", "Song: Live.wav");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(in.Path());
    const TResult result = Convert({"--output", "converted", "Song: Live.wav"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(Assigned(in.Path() + "converted/Song: Live.mp3"));
    EXPECT_NE(result.Out.find(in.Path() + "Song: Live.wav"), std::string::npos) << result.Out;
}

TEST_F(ConvertCommandTest, AnOutputFolderThatCannotBeMadeIsRefusedBeforeAnything)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string file = out.Write("file", "x");
    const TResult result = Convert({"--output", file + "/sub", wav});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("the output folder '" + file + "/sub/' cannot be written to"), std::string::npos)
        << result.Err;
    EXPECT_EQ(result.Out, "");
}

TEST_F(ConvertCommandTest, ProfilesListsTheDisplayNamesInTheBoxesOrder)
{
    std::ostringstream output, errors;
    EXPECT_EQ(RunCli({"convoy-cli", "profiles"}, output, errors), 0);
    EXPECT_EQ(output.str(), "MP3 Audio (.mp3)\nMP4 Video (H.264 + AAC) (.mp4)\nWAV Audio (.wav)\n");
    EXPECT_EQ(RunCli({"convoy-cli", "profiles", "extra"}, output, errors), 2);
}
