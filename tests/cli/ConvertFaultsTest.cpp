#include "../app/AppTestFolder.h"
#include "cli/ConvertCommand.h"
#include "conversion/MediaEncoderAdapter.h"
#include "engine/OutputFile.h"
#include "support/ChildProcess.h"
#include "support/MadeMedia.h"
#include "util/FileUtils.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// convoy-cli convert under faults: files that appear at an output's name, a
// FIFO there, a reader that goes away, a run killed half-way, a settings file
// that cannot be read, a stop that does not end the run. The real program
// runs in a subprocess with a time limit, after which it is killed and the
// test fails.
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

const seconds Limit{120};

std::string Media(const std::string& name, const std::vector<std::string>& arguments)
{
    return MadeMedia(std::string(CONVOY_TEST_DATA_DIR) + "/convert-faults", name, arguments);
}

// 1 s of sound.
std::string Song()
{
    return Media("song.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2",
                              "-c:a", "pcm_s16le"});
}

// 30 s of video with sound, for runs that are still under way when the test
// acts.
std::string LongClip()
{
    return Media("long.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=30", "-f", "lavfi", "-i",
                              "sine=duration=30", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libvorbis", "-shortest"});
}

const char* const WavProfile = "WAV Audio (.wav)";
const char* const Mp4Profile = "MP4 Video (H.264 + AAC) (.mp4)";

std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemporariesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : FilesOf(folder))
        if (name.ends_with(".part"))
            names.push_back(name);
    return names;
}

// convoy-cli with a home of its own (fresh settings), English messages.
class TCliHome {
public:
    TCliHome()
    {
        Options.Environment = {{"HOME", FHome.Path()},
                               {"XDG_CONFIG_HOME", FHome.Path() + "config"},
                               {"LANG", "C.UTF-8"},
                               {"LC_ALL", "C.UTF-8"},
                               {"LSAN_OPTIONS", "suppressions=" CONVOY_SOURCE_DIR "/tests/cli/lsan-suppressions.txt"}};
    }
    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{"convert"};
        all.insert(all.end(), args.begin(), args.end());
        auto child = std::make_unique<TChildProcess>(CONVOY_PROGRAM_DIR "/convoy-cli", all, Options);
        EXPECT_TRUE(child->Started());
        return child;
    }
    // Runs to the end; a run that passes the limit is killed and fails.
    TChildResult Run(const std::vector<std::string>& args) const
    {
        TChildResult result = Start(args)->Wait(Limit);
        EXPECT_FALSE(result.TimedOut) << "still running after the time limit\n" << result.Output << result.Errors;
        return result;
    }
    const std::string& Home() const { return FHome.Path(); }
    std::string SettingsFile() const { return FHome.Path() + "config/Convoy/convoy.ini"; }

    TChildOptions Options;

private:
    TempFolder FHome;
};

}  // namespace

TEST(ConvertFaults, AFifoAtTheOutputsNameIsNeverWrittenEvenWithOverwrite)
{
    TempFolder in, out;
    const std::string source = in.Path() + "song.wav";
    fs::copy_file(Song(), source);
    ASSERT_EQ(mkfifo((out.Path() + "song.wav").c_str(), 0600), 0);
    const TChildResult run = TCliHome().Run({"--profile", WavProfile, "--output", out.Path(), "--overwrite", source});
    SCOPED_TRACE(run.Output + run.Errors);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("done: " + source + " -> " + out.Path() + "song[1].wav\n"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(out.Path() + "song.wav"));
    EXPECT_EQ(FilesOf(out.Path()), (std::vector<std::string>{"song.wav", "song[1].wav"}));
}

TEST(ConvertFaults, AReaderThatGoesAwayStopsTheRunAndLeavesNoTemporaryFile)
{
    TempFolder in, out;
    const std::string source = in.Path() + "clip.mkv";
    fs::copy_file(LongClip(), source);
    // As `convoy-cli convert ... | head -1` does.
    const auto child = TCliHome().Start({"--profile", Mp4Profile, "--output", out.Path(), source});
    ASSERT_TRUE(child->WaitForOutput("\n", Limit)) << child->Output();
    child->CloseOutput();
    const TChildResult run = child->Wait(Limit);
    SCOPED_TRACE(run.Output + run.Errors);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Signal, 0);  // no SIGPIPE
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("the standard output was closed: stopping the run"), std::string::npos);
    EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{});
}

TEST(ConvertFaults, ASettingsFileThatCannotBeReadIsKeptAndToldOnce)
{
    TempFolder in, out;
    const std::string source = in.Path() + "song.wav";
    fs::copy_file(Song(), source);
    const std::string stored = "[General]\nOutputPath=/nowhere/\nDestFileExistAction=1\nLastUsedProfile=MP3\n";
    const struct {
        const char* Case;
        std::function<void(TCliHome& cli)> Make;  // the settings file that cannot be read
        const char* Reason;
    } cases[] = {
        // As the user finds it after a program ran as root: root's, mode 0600.
        {"a file of another user",
         [&](TCliHome& cli) {
             fs::create_directories(cli.Home() + "config/Convoy");
             std::ofstream(cli.SettingsFile()) << stored;
             chmod(cli.SettingsFile().c_str(), 0600);
             if (geteuid() != 0) {
                 chmod(cli.SettingsFile().c_str(), 0);
                 return;
             }
             // This test runs as root: the program runs as "nobody", in a
             // home and with folders that are its own to write.
             for (const std::string& folder : {cli.Home(), cli.Home() + "config", cli.Home() + "config/Convoy",
                                               in.Path(), out.Path()})
                 chmod(folder.c_str(), 0777);
             cli.Options.User = 65534;
             cli.Options.Group = 65534;
         },
         "Permission denied"},
        {"a folder", [](TCliHome& cli) { fs::create_directories(cli.SettingsFile()); },
         "not an ordinary file (a folder)"},
        {"a FIFO",
         [](TCliHome& cli) {
             fs::create_directories(cli.Home() + "config/Convoy");
             mkfifo(cli.SettingsFile().c_str(), 0600);
         },
         "not an ordinary file (a FIFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TCliHome cli;
        c.Make(cli);
        for (const std::string& name : FilesOf(out.Path()))
            fs::remove(out.Path() + name);
        const TChildResult run = cli.Run({"--profile", WavProfile, "--output", out.Path(), source});
        SCOPED_TRACE(run.Output + run.Errors);
        chmod(cli.SettingsFile().c_str(), 0600);  // for the check below
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_NE(run.Output.find("Warning: The settings file '" + cli.SettingsFile() + "' cannot be read ("
                                  + c.Reason + "). The program works with the default settings and leaves the "
                                               "file as it is.\n"),
                  std::string::npos);
        EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{"song.wav"});
        if (fs::is_regular_file(cli.SettingsFile()))
            EXPECT_EQ(TempFolder::Read(cli.SettingsFile()), stored);
        else
            EXPECT_TRUE(fs::exists(cli.SettingsFile()));
    }
}

// convoy-cli convert in this process with the real encoding component.
class ConvertFaultsInProcess : public AppTestFolder {
protected:
    void SetUp() override
    {
        AppTestFolder::SetUp();
        TSyncCall::RegisterMainThread(nullptr);
        fs::create_directories(program.Path() + "Profiles");
        for (const char* name : {"MP3.xml", "WAV.xml"})
            fs::copy_file(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + name,
                          program.Path() + "Profiles/" + name);
    }
    void TearDown() override
    {
        SetBeforeFinalNameHook(nullptr);
        SetOutputFileCalls({nullptr, nullptr});
        TSyncCall::UnregisterMainThread();
        AppTestFolder::TearDown();
    }
    static int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       milliseconds stopGrace = seconds(5))
    {
        TConvertEnvironment environment;
        environment.CreateEncoder = TMediaEncoderAdapter::Create;
        environment.StopGrace = stopGrace;
        return RunConvert(args, out, err, environment);
    }

    TempFolder in;
    TempFolder out;
};

TEST_F(ConvertFaultsInProcess, TwoProgramsIntoOneFolderKeepBothResults)
{
    fs::create_directories(in.Path() + "a");
    fs::create_directories(in.Path() + "b");
    const std::string mine = in.Path() + "a/song.wav";
    const std::string theirs = in.Path() + "b/song.wav";
    fs::copy_file(Song(), mine);
    fs::copy_file(Song(), theirs);
    // The other program converts b/song.wav into the folder while this one
    // is between writing a/song.wav and giving it its name.
    TChildResult other;
    SetBeforeFinalNameHook([&](const std::string&) {
        other = TCliHome().Run({"--profile", WavProfile, "--output", out.Path(), theirs});
    });
    std::ostringstream output, errors;
    const int exitCode = Convert({"--profile", WavProfile, "--output", out.Path(), mine}, output, errors);
    SCOPED_TRACE(output.str() + errors.str() + other.Output + other.Errors);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(other.ExitCode, 0);
    EXPECT_NE(other.Output.find("done: " + theirs + " -> " + out.Path() + "song.wav\n"), std::string::npos);
    EXPECT_NE(output.str().find("done: " + mine + " -> " + out.Path() + "song[1].wav\n"), std::string::npos);
    EXPECT_EQ(FilesOf(out.Path()), (std::vector<std::string>{"song.wav", "song[1].wav"}));
}

TEST_F(ConvertFaultsInProcess, AStopThatDoesNotEndTheRunEndsTheProgramWithoutTemporaryFiles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The program runs again in a child process, with folders of its own:
    // this one is known to both.
    const std::string folder = std::string(CONVOY_TEST_DATA_DIR) + "/convert-faults/stopped/";
    if (!testing::internal::InDeathTestChild()) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    const std::string source = Song();
    // A task that hangs where no stop request reaches it, as on a file
    // system that does not answer, when the user asks the program to end.
    const auto hangs = [&] {
        SetBeforeFinalNameHook([](const std::string&) {
            std::raise(SIGTERM);
            for (;;)
                std::this_thread::sleep_for(seconds(1));
        });
        std::ostringstream output;
        const int exitCode =
            Convert({"--profile", WavProfile, "--output", folder, source}, output, std::cerr, milliseconds(200));
        std::exit(exitCode == 0 ? 100 : 101);
    };
    EXPECT_EXIT(hangs(), testing::ExitedWithCode(1), "the run did not stop in time; ending the program");
    EXPECT_EQ(FilesOf(folder), std::vector<std::string>{});
}

namespace {

// Called once, on the task's thread, before the first write of the next
// output file: there the file is half written.
std::function<void()> AtFirstWrite;

ssize_t WriteAfterHook(int fd, const void* data, size_t size)
{
    if (const std::function<void()> hook = std::exchange(AtFirstWrite, nullptr))
        hook();
    return ::write(fd, data, size);
}

}  // namespace

TEST_F(ConvertFaultsInProcess, TheNextRunRemovesWhatAKilledRunLeftButNotWhatARunningOneWrites)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The killed run is a child process that runs this test again up to its
    // end: it finds this process's output folder in its environment.
    const char* const inherited = std::getenv("CONVOY_TEST_NEXT_RUN_FOLDER");
    const std::string folder = testing::internal::InDeathTestChild() && inherited ? inherited : out.Path();
    const ScopedEnv shared("CONVOY_TEST_NEXT_RUN_FOLDER", folder);
    // Killed while its file is complete but has no name yet, the run leaves
    // the file, and its lock goes with the process.
    const auto killed = [&] {
        SetBeforeFinalNameHook([](const std::string&) { std::raise(SIGKILL); });
        std::ostringstream output, errors;
        Convert({"--profile", WavProfile, "--output", folder, Song()}, output, errors);
        std::exit(0);
    };
    EXPECT_EXIT(killed(), testing::KilledBySignal(SIGKILL), "");
    ASSERT_EQ(TemporariesIn(folder).size(), 1u);

    // The next run removes it. While that run writes its own file (half
    // written, and again complete before its final name), another program
    // starts a run into the folder each time, which must leave the file alone.
    const std::string mine = in.Path() + "mine.wav";
    fs::copy_file(Song(), mine);
    std::vector<std::vector<std::string>> seen;  // the temporaries before and after each other run
    std::vector<TChildResult> others;
    const auto otherRun = [&](const std::string& name) {
        const std::string source = in.Path() + name;
        fs::copy_file(Song(), source);
        seen.push_back(TemporariesIn(folder));
        others.push_back(TCliHome().Run({"--profile", WavProfile, "--output", folder, source}));
        seen.push_back(TemporariesIn(folder));
    };
    AtFirstWrite = [&] { otherRun("early.wav"); };
    SetOutputFileCalls({&WriteAfterHook, nullptr});
    SetBeforeFinalNameHook([&](const std::string&) { otherRun("late.wav"); });
    std::ostringstream output, errors;
    const int exitCode = Convert({"--profile", WavProfile, "--output", folder, mine}, output, errors);
    AtFirstWrite = nullptr;
    SCOPED_TRACE(output.str() + errors.str());
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(others.size(), 2u);
    for (const TChildResult& other : others)
        EXPECT_EQ(other.ExitCode, 0) << other.Output << other.Errors;
    ASSERT_EQ(seen[0].size(), 1u);
    EXPECT_TRUE(seen[0][0].starts_with("mine.wav.")) << seen[0][0];
    for (const std::vector<std::string>& temporaries : seen)
        EXPECT_EQ(temporaries, seen[0]);
    EXPECT_EQ(FilesOf(folder), (std::vector<std::string>{"early.wav", "late.wav", "mine.wav"}));
}
