/*
 * Runs the convert and profiles commands inside the test process and compares their exit status,
 * text and JSON lines with what each case expects. Convert hands RunConvert a made-up machine of
 * four cores and a factory for a fake encoder, whose behaviour comes from failOutputs and
 * outputCopies and whose call log ends up in calls. A test therefore fills those two members
 * before the run and reads the log after it. SetUp and TearDown give each test its own program
 * folder, home and registered main thread, so that changed settings or profiles do not reach the
 * next test.
 */
#include "../app/AppTestFolder.h"
#include "../conversion/FakeEncoder.h"
#include "MediaFixtures.h"
#include "cli/CliCommand.h"
#include "cli/ConvertCommand.h"
#include "util/FileUtils.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <map>

#include <filesystem>
#include <sstream>

// `convoy-cli convert` and `convoy-cli profiles` in this process, with a
// stand-in for the encoding component and the shipped profiles in a program
// folder of the test's own.
class ConvertCommandTest : public AppTestFolder {
protected:
    // The tests expect status 0 when all went well, 1 when a file or the output folder failed, and
    // 2 when the arguments themselves are refused.
    struct TResult {
        int ExitCode;
        std::string Out;
        std::string Err;
    };

    void SetUp() override
    {
        // The base class comes first: it points the program folder at the temporary one and resets
        // the shared instances, before the profiles are copied there.
        AppTestFolder::SetUp();
        // With a main thread registered, a SyncCall from a worker is queued and waits for this
        // thread to serve it. No waker is needed as long as this thread serves while it waits,
        // because queuing a call also notifies the waiters.
        TSyncCall::RegisterMainThread(nullptr);
        std::filesystem::create_directories(program.Path() + "Profiles");
        for (const char* name : {"MP3.xml", "MP4.xml", "WAV.xml"})
            std::filesystem::copy_file(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + name,
                                       program.Path() + "Profiles/" + name);
    }
    void TearDown() override
    {
        // Unregistering runs the calls that are still queued, so it happens while the settings of
        // this test are still in place.
        TSyncCall::UnregisterMainThread();
        AppTestFolder::TearDown();
    }

    // Runs one conversion to its end and returns its status with both streams. Without `freeSpace`
    // the environment gets an empty function.
    TResult Convert(const std::vector<std::string>& args,
                    std::function<int64_t(const std::string&)> freeSpace = nullptr)
    {
        TConvertEnvironment environment;
        // A fixed number, so that the expected job and thread counts do not depend on the machine
        // that runs the tests.
        environment.Cores = 4;
        environment.FreeSpace = std::move(freeSpace);
        // The factory reads the members when the run asks for its encoder, so failOutputs and
        // outputCopies must be filled before Convert is called.
        environment.CreateEncoder = [this] {
            auto encoder = std::make_unique<TFakeEncoder>();
            encoder->AutoRun = true;
            encoder->FailOutputs = failOutputs;
            encoder->OutputCopies = outputCopies;
            // The log is shared with the encoder and so outlives it. Each new encoder replaces the
            // pointer, which means `calls` tells about the latest run that created one.
            calls = encoder->Log;
            return encoder;
        };
        std::ostringstream output, errors;
        const int exitCode = RunConvert(args, output, errors, environment);
        return {exitCode, output.str(), errors.str()};
    }

    // Copies a fixture into the input folder under the name the test wants and returns the full
    // path. The fixture itself is not handed to the program. copy_file throws when the target
    // exists, so a name can be used once per test.
    std::string Source(const std::string& fixture, const std::string& name) const
    {
        const std::string target = in.Path() + name;
        std::filesystem::copy_file(MediaFixtures::Path(fixture), target);
        return target;
    }

    TempFolder in;
    TempFolder out;
    // Full output paths, not source names, whose conversion the fake encoder reports as failed.
    std::set<std::string> failOutputs;
    std::map<std::string, std::string> outputCopies;  // output -> the file it gets
    // Null until a run has created an encoder. Tests that look into it must have called Convert
    // first.
    std::shared_ptr<std::vector<std::string>> calls;

    // Looks for an exact log entry, so `outputName` must be the full path as the encoder received
    // it. "a.mp3" does not match an assignment to "a[1].mp3".
    bool Assigned(const std::string& outputName) const
    {
        return std::find(calls->begin(), calls->end(), "AssignOutput " + outputName) != calls->end();
    }
};

TEST_F(ConvertCommandTest, WrongUsageGivesTheUsageAndStatusTwo)
{
    // In order: nothing at all, an option without a file, a job count of zero, one that is no
    // number, an empty one, an unknown option, and an option whose value is missing.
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
        // The usage belongs to the error stream. Standard output stays empty, so a script that
        // reads it gets no stray text.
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
    // Well-formed XML that is no profile, to tell a file of the wrong kind from a name that is not
    // known.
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
        // With --overwrite, the repeated runs replace their output instead of adding numbered
        // names.
        std::vector<std::string> args{"--output", out.Path(), "--overwrite", wav};
        // An empty name leaves the option out altogether. That case follows the MP4 run and still
        // expects MP3, so it would also fail if a run stored its own profile as the last used one.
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

// Runs three sources of which one converts, one is no media file and one fails in the encoder, and
// follows the text output from the first waiting line to the summary.
TEST_F(ConvertCommandTest, PrintsEveryStateChangeTheOverallProgressAndASummary)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string text = Source("text.txt", "b.txt");
    const std::string flac = Source("tone.flac", "c.flac");
    // The source is sound, so the failure of c.flac comes from the fake encoder alone.
    failOutputs.insert(out.Path() + "c.mp3");
    const TResult result = Convert({"--profile", "MP3 Audio (.mp3)", "--output", out.Path(), wav, text, flac});
    // One finished file does not make the run a success: a single failed or refused file is enough
    // for status 1.
    EXPECT_EQ(result.ExitCode, 1);
    const std::string expected =
        "Profile: MP3 Audio (.mp3)\n"
        "[1/2] a.wav -> " + out.Path() + "a.mp3: Wait\n"
        "[2/2] c.flac -> " + out.Path() + "c.mp3: Wait\n"
        + text + ": not converted: ";
    // Only the start is compared, because the reason after "not converted: " is not part of the
    // expected text. The refused file takes no number: the two others count as 1/2 and 2/2, while
    // the summary speaks of three files.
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
    // The block is searched as one piece, so order and completeness are both checked. The
    // percentages weigh files by length: a.wav has 1500 ms and c.flac 1000 ms. Halfway through
    // c.flac that gives (1500 + 500) / 2500 = 80%.
    EXPECT_NE(result.Out.find(progress), std::string::npos) << result.Out;
    // The failed task leaves no empty file; the source files are as they were.
    EXPECT_TRUE(TFileUtils::FileExists(out.Path() + "a.mp3"));
    // The name was assigned to the encoder, so its absence shows that the remains of a failed task
    // are removed.
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "c.mp3"));
    EXPECT_EQ(TFileUtils::FileSize(wav), TFileUtils::FileSize(MediaFixtures::Path("tone.wav")));

    // Jobs: as many as cores, at most one per file; codec threads share the cores.
    EXPECT_NE(std::find(calls->begin(), calls->end(), "StartTasks 3"), calls->end());
    // The refused text file still counts here: three files give three jobs, and 4 cores / 3 jobs
    // rounds down to 1 thread.
    EXPECT_NE(std::find(calls->begin(), calls->end(), "SetCodecThreadCount 1"), calls->end());
}

// Checks how four cores are divided. The job count is the smallest of the cores, the files and the
// --jobs value, and each codec gets the cores divided by the jobs, rounded down.
TEST_F(ConvertCommandTest, JobsShareTheCoresBetweenTheirCodecs)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string flac = Source("tone.flac", "b.flac");
    const std::string mp3 = Source("tone.mp3", "c.mp3");
    // Args are the arguments after the common ones. Start and Threads are the exact log entries
    // the run must leave.
    struct TCase {
        std::vector<std::string> Args;
        const char* Start;
        const char* Threads;
    };
    // Four cores.
    const TCase cases[] = {
        {{wav}, "StartTasks 1", "SetCodecThreadCount 0"},
        {{wav, flac, mp3}, "StartTasks 3", "SetCodecThreadCount 1"},
        {{"--jobs", "1", wav, flac}, "StartTasks 1", "SetCodecThreadCount 0"},
        {{"--jobs=2", wav, flac, mp3}, "StartTasks 2", "SetCodecThreadCount 2"},
        {{"--jobs", "8", wav, flac}, "StartTasks 2", "SetCodecThreadCount 2"},
    };
    // A single job expects a thread count of 0, not 4. With --jobs 8 and two files, two jobs
    // remain and each gets 4 / 2 = 2 threads. Both spellings, "--jobs 1" and "--jobs=2", are
    // covered.
    for (const TCase& c : cases) {
        std::vector<std::string> args{"--output", out.Path(), "--overwrite"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        ASSERT_EQ(Convert(args).ExitCode, 0);
        const std::vector<std::string>& run = *calls;  // this run's encoder
        // The thread count is set before the task is queued, the start comes after.
        const auto threads = std::find(run.begin(), run.end(), c.Threads);
        const auto start = std::find(run.begin(), run.end(), c.Start);
        // These two stop the test when an entry is missing, since comparing positions means
        // nothing if one of them is the end of the log.
        ASSERT_NE(threads, run.end()) << c.Threads;
        ASSERT_NE(start, run.end()) << c.Start;
        EXPECT_LT(threads, start);
    }
}

// Three runs over the same source: the first two take the stored output folder, the last names its
// own.
TEST_F(ConvertCommandTest, OverwriteHoldsForOneRunAndTheStoredFolderIsTheDefault)
{
    const std::string wav = Source("tone.wav", "a.wav");
    TOptions::Instance().SetOutputPath(out.Path());
    // An existing a.mp3 makes the difference between the runs visible: without the option the name
    // moves on to a[1].mp3, with it a.mp3 itself is assigned.
    out.Write("a.mp3", "older");

    EXPECT_EQ(Convert({wav}).ExitCode, 0);
    EXPECT_TRUE(Assigned(out.Path() + "a[1].mp3"));
    EXPECT_EQ(Convert({"--overwrite", wav}).ExitCode, 0);
    EXPECT_TRUE(Assigned(out.Path() + "a.mp3"));
    // Read after the overwriting run: the option must not have changed the stored setting, or
    // later runs would overwrite as well.
    EXPECT_EQ(TOptions::Instance().DestFileExistAction(), 0);

    // The output folder is made when missing.
    EXPECT_EQ(Convert({"--output", out.Path() + "new/sub", wav}).ExitCode, 0);
    // The folder given on the command line wins over the stored one, and both missing levels, new
    // and sub, are created.
    EXPECT_TRUE(Assigned(out.Path() + "new/sub/a.mp3"));
}

TEST_F(ConvertCommandTest, RelativeNamesAreHandedOnAbsolute)
{
    // A name whose start looks like a protocol is still a file of the current folder.
    Source("tone.wav", "Song: Live.wav");
    // The current folder belongs to the whole process, so it is put back before the first
    // expectation and the later tests are not affected.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(in.Path());
    const TResult result = Convert({"--output", "converted", "Song: Live.wav"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // Both the output folder and the source were given relative to the input folder. The encoder
    // has to see the full path, with the colon and the space of the name unchanged.
    EXPECT_TRUE(Assigned(in.Path() + "converted/Song: Live.mp3"));
    EXPECT_NE(result.Out.find(in.Path() + "Song: Live.wav"), std::string::npos) << result.Out;
}

TEST_F(ConvertCommandTest, AnOutputFolderThatCannotBeMadeIsRefusedBeforeAnything)
{
    const std::string wav = Source("tone.wav", "a.wav");
    // A regular file in the place of a parent folder: no folder can be created below it, whatever
    // rights the user running the tests has.
    const std::string file = out.Write("file", "x");
    const TResult result = Convert({"--output", file + "/sub", wav});
    EXPECT_EQ(result.ExitCode, 1);
    // The message names the folder with the "/" that the program puts at its end, though the
    // argument had none.
    EXPECT_NE(result.Err.find("the output folder '" + file + "/sub/' cannot be written to"), std::string::npos)
        << result.Err;
    // Not even the profile line appears, so the folder is checked before the run reports anything.
    EXPECT_EQ(result.Out, "");
}

TEST_F(ConvertCommandTest, ProfilesListsTheDisplayNamesInTheBoxesOrder)
{
    std::ostringstream output, errors;
    EXPECT_EQ(RunCli({"convoy-cli", "profiles"}, output, errors), 0);
    // Compared before the second call, which writes to the same streams.
    EXPECT_EQ(output.str(), "MP3 Audio (.mp3)\nMP4 Video (H.264 + AAC) (.mp4)\nWAV Audio (.wav)\n");
    EXPECT_EQ(RunCli({"convoy-cli", "profiles", "extra"}, output, errors), 2);
}

// Sends names with a line feed, an escape sequence, a bell, DEL and a C1 control through the text
// output, the JSON lines, the profile list and an error message. In text they must arrive as
// visible "\x" escapes, in JSON they must decode to the exact original.
TEST_F(ConvertCommandTest, NamesReachTheTerminalWithTheirControlCharactersEscaped)
{
    // A source and a profile named to fake a line and to drive the terminal.
    const std::string hostile = Source("tone.wav", "a\nConverted 1 of 1 files\x1b[2J\xc2\x9b" "1m.wav");
    std::string profile = TempFolder::Read(program.Path() + "Profiles/MP3.xml");
    // The 16 characters are the whole attribute, from Name to its closing quote. If the shipped
    // profile no longer contained it, replace would throw instead of letting the test go on with a
    // harmless name.
    profile.replace(profile.find("Name=\"MP3 Audio\""), 16, "Name=\"Bell\x07\x1b]0;x\x7f\"");
    // The profile is needed twice: as a file given by its path, and as a copy in the program
    // folder so that the profile list shows it.
    const std::string profileFile = in.Write("hostile.xml", profile);
    std::filesystem::copy_file(profileFile, program.Path() + "Profiles/Hostile.xml");

    // Nothing but line ends below U+0020, no DEL, no C1 control.
    const auto expectPrintable = [](const std::string& text) {
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so a C2 byte needs a look at the one
        // after it. C2 9B is reported, while C2 A9, an ordinary character, passes.
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const bool c1 =
                c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            EXPECT_TRUE((c >= 0x20 && c != 0x7F && !c1) || c == '\n') << "byte " << i << " in\n" << text;
        }
    };
    const TResult text = Convert({"--profile", profileFile, "--output", out.Path(), hostile});
    EXPECT_EQ(text.ExitCode, 0) << text.Out << text.Err;
    expectPrintable(text.Out);
    EXPECT_NE(text.Out.find("Profile: Bell\\x07\\x1b]0;x\\x7f (.mp3)\n"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("\n[1/1] a\\x0aConverted 1 of 1 files\\x1b[2J\\xc2\\x9b1m.wav: Finish\n"),
              std::string::npos) << text.Out;
    // The real summary has the same words but ends in a line feed. Looking for the escape byte
    // after them finds only a line faked by the file name.
    EXPECT_EQ(text.Out.find("\nConverted 1 of 1 files\x1b"), std::string::npos) << text.Out;

    // JSON lines escape them as JSON does, and give the names back exactly.
    const TResult json =
        Convert({"--json", "--overwrite", "--profile", profileFile, "--output", out.Path(), hostile});
    EXPECT_EQ(json.ExitCode, 0) << json.Out << json.Err;
    // JSON itself demands escapes only below U+0020 and for quotes and backslashes, so this also
    // requires DEL and the C1 controls to be escaped.
    expectPrintable(json.Out);
    std::istringstream lines(json.Out);
    int fileLines = 0;
    // Reading by lines works because a line feed inside a name is escaped. A raw one would split
    // an object, and the empty result would stop the test.
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        ASSERT_FALSE(object.isEmpty()) << line;
        if (object["index"].toInt() == 0) {
            EXPECT_EQ(object["file"].toString().toStdString(), hostile);
            ++fileLines;
        } else if (object["state"] == "profile") {
            EXPECT_EQ(object["message"].toString().toStdString(), "Profile: Bell\x07\x1b]0;x\x7f (.mp3)");
        }
    }
    // Without this the loop would also pass if no line spoke of the file.
    EXPECT_GT(fileLines, 0);

    // The profile list and the errors that name what was given.
    std::ostringstream output, errors;
    EXPECT_EQ(RunCli({"convoy-cli", "profiles"}, output, errors), 0);
    expectPrintable(output.str());
    EXPECT_NE(output.str().find("Bell\\x07\\x1b]0;x\\x7f (.mp3)\n"), std::string::npos) << output.str();
    // An unknown name is repeated in the error message, which makes it another way for control
    // characters to reach the terminal.
    const TResult unknown = Convert({"--profile", "No\x1b[2J", "--output", out.Path(), hostile});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_NE(unknown.Err.find("unknown profile 'No\\x1b[2J'"), std::string::npos) << unknown.Err;
}

// Goes through dry runs with free names, overwriting, too little space, a missing folder and an
// impossible one. After each it checks that the output folder and the encoder were left alone.
TEST_F(ConvertCommandTest, ADryRunSaysWhatWouldHappenAndWritesNothing)
{
    const std::string wav = Source("tone.wav", "a.wav");    // 1.5 s, 22050 Hz, stereo
    const std::string flac = Source("tone.flac", "a.flac");  // 1 s, 48000 Hz, mono
    const std::string text = Source("text.txt", "b.txt");
    out.Write("a.wav", "older");
    // Uncompressed 16-bit output: 1.5 * 22050 * 2 * 2 + 1 * 48000 * 2 bytes,
    // plus the container's share.
    const int64_t payload = 132300 + 96000;
    // The table copies this value while it is built. Later the loop sets the variable to the value
    // of each case, and the callback given to Convert reads it from here.
    int64_t freeSpace = 1000000000;
    std::string askedFolder;
    struct TCase {
        const char* Title;
        std::vector<std::string> Args;
        int64_t FreeSpace;
        int ExitCode;
        std::vector<std::string> Expected;  // lines of the output, in this order
    };
    // Neither level exists, and the check of the folder's contents after each case shows that a
    // dry run does not create them.
    const std::string newFolder = out.Path() + "new/sub/";
    // The existing a.wav is a file, so no folder can be made below it.
    const std::string blocked = out.Path() + "a.wav/sub/";
    const TCase cases[] = {
        {"rename: names that are free, also within the run",
         {"--output", out.Path(), wav, flac, text},
         freeSpace,
         1,
         {"Dry run: nothing is converted or written",
          "Profile: WAV Audio (.wav)",
          "[1/2] a.wav -> " + out.Path() + "a[1].wav",
          "[2/2] a.flac -> " + out.Path() + "a[2].wav",
          text + ": not converted: ",
          "Estimated output size: 0.2 MB; free space in the output folder: 1.00 GB",
          "Would convert 2 of 3 files",
          "  not converted: " + text + ": "}},
        {"overwrite: the replaced file is named",
         {"--overwrite", "--output", out.Path(), wav, flac},
         freeSpace,
         0,
         {"[1/2] a.wav -> " + out.Path() + "a.wav: replaces an existing file",
          "[2/2] a.flac -> " + out.Path() + "a[1].wav\n",
          "Warning: '" + out.Path() + "a.wav' would replace an existing file",
          "Would convert 2 of 2 files"}},
        {"too little space",
         {"--output", out.Path(), wav, flac},
         payload,  // the container's share does not fit
         1,
         {"Problem: the estimated output size (0.2 MB) exceeds the free space of the output folder (0.2 MB)"}},
        {"a folder that the run would create",
         {"--output", newFolder, wav},
         freeSpace,
         0,
         {"[1/1] a.wav -> " + newFolder + "a.wav",
          "The output folder '" + newFolder + "' does not exist yet; the run would create it."}},
        {"a folder that cannot be made",
         {"--output", blocked, wav},
         -1,
         1,
         {"Problem: the output folder '" + blocked + "' cannot be written to",
          "free space in the output folder: unknown"}},
    };
    // In the first case a.wav is taken on disk and a[1].wav by the file before, so a.flac moves on
    // to a[2].wav. When overwriting, a.wav may be replaced once, and the second file still gets a
    // name of its own. The tight case offers exactly 228300 bytes, the samples without any header.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        freeSpace = c.FreeSpace;
        std::vector<std::string> args{"--dry-run", "--profile", "WAV Audio (.wav)"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // Stands in for the question to the file system and notes which folder was asked about. An
        // answer of -1 is shown as unknown space.
        const TResult result = Convert(args, [&](const std::string& folder) {
            askedFolder = folder;
            return freeSpace;
        });
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Out << result.Err;
        size_t at = 0;
        for (const std::string& line : c.Expected) {
            // Each search starts where the last match ended, so the lines must come in the listed
            // order, though others may stand between them.
            const size_t found = result.Out.find(line, at);
            ASSERT_NE(found, std::string::npos) << "'" << line << "' after " << at << " in\n" << result.Out;
            at = found + line.size();
        }
        // Nothing was created, written or started.
        EXPECT_EQ(std::count_if(calls->begin(), calls->end(),
                                [](const std::string& call) {
                                    // rfind with position 0 tests for a prefix. The log may hold
                                    // other calls, but none that assigns an output or starts
                                    // tasks.
                                    return call.rfind("AssignOutput", 0) == 0 || call.rfind("StartTasks", 0) == 0;
                                }),
                  0);
        // The single entry is the a.wav written above, so no folder, output or temporary file has
        // been left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.Path()), {}), 1);
        EXPECT_EQ(TempFolder::Read(out.Path() + "a.wav"), "older");
    }
    // The last case was the impossible folder: the question goes out with the full path asked for,
    // not with a parent that exists.
    EXPECT_EQ(askedFolder, blocked);
}

TEST_F(ConvertCommandTest, ADryRunSaysThatAQualityBasedSizeIsAnEstimate)
{
    const std::string video = Source("av.mp4", "a.mp4");  // 2 s of 320x240
    std::string text = TempFolder::Read(program.Path() + "Profiles/MP4.xml");
    // Writes a copy of the MP4 profile with a VideoQuality attribute into the input folder, named
    // after the level, and returns its path. `text` stays unchanged, so each call starts from the
    // shipped profile.
    const auto withLevel = [&](const char* level) {
        std::string leveled = text;
        leveled.insert(leveled.find("></TProfile>"), std::string(" VideoQuality=\"") + level + "\"");
        return in.Write(std::string(level) + ".xml", leveled);
    };
    const std::string note = "The video asks for a constant quality: its size is only an estimate";
    // The level's rate for 320x240 (1/3 of 640x360, to the power 0.75) and
    // the profile's 128 kbit/s for 2 s: 0.26 MB at High, 0.09 MB at Small.
    const std::pair<std::string, std::string> cases[] = {
        {withLevel("High"), "Estimated output size: 0.3 MB"},
        {withLevel("Small"), "Estimated output size: 0.1 MB"},
    };
    // The audio's 128 kbit/s for 2 s are only 32000 bytes, about 0.03 MB, so the difference
    // between the two estimates comes from the video level.
    for (const auto& [profile, estimate] : cases) {
        const TResult result = Convert({"--dry-run", "--profile", profile, "--output", out.Path(), video});
        EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
        EXPECT_NE(result.Out.find(estimate), std::string::npos) << result.Out;
        EXPECT_NE(result.Out.find(note), std::string::npos) << result.Out;
    }
    // The same video with the shipped profile, to which no level was added, must not show the
    // note.
    const TResult byRate = Convert({"--dry-run", "--profile", "MP4 Video (H.264 + AAC) (.mp4)", "--output",
                                    out.Path(), video});
    EXPECT_EQ(byRate.Out.find(note), std::string::npos) << byRate.Out;
}

// The JSON counterpart of the text test above, with the same three sources and the same failing
// output.
TEST_F(ConvertCommandTest, JsonLinesFollowEveryFileToTheSummary)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string text = Source("text.txt", "b.txt");
    const std::string flac = Source("tone.flac", "c.flac");
    failOutputs.insert(out.Path() + "c.mp3");
    const TResult result = Convert({"--json", "--profile", "MP3 Audio (.mp3)", "--output", out.Path(), wav, text, flac});
    EXPECT_EQ(result.ExitCode, 1);

    std::vector<QJsonObject> lines;
    std::istringstream stream(result.Out);
    for (std::string line; std::getline(stream, line);) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        ASSERT_TRUE(document.isObject()) << line;
        const QJsonObject object = document.object();
        // All seven fields are required in each line, also where one has nothing to tell, so a
        // reader need not test for missing keys.
        for (const char* field : {"file", "index", "state", "percent", "output", "message", "cause"})
            EXPECT_TRUE(object.contains(field)) << field << " in " << line;
        lines.push_back(object);
    }
    // Per file: the states in order, with the percentage and the output.
    const auto track = [&](int index) {
        std::vector<std::string> states;
        for (const QJsonObject& line : lines) {
            if (line["index"].toInt() == index)
                states.push_back(line["state"].toString().toStdString() + " "
                                 + std::to_string(line["percent"].toInt()));
        }
        return states;
    };
    EXPECT_EQ(track(0), (std::vector<std::string>{"waiting 0", "running 50", "running 100", "finished 100"}));
    EXPECT_EQ(track(1), (std::vector<std::string>{"skipped 0"}));
    // The fake encoder fails after it has reported everything as done, so the failure keeps the
    // 100 reached before.
    EXPECT_EQ(track(2), (std::vector<std::string>{"waiting 0", "running 50", "running 100", "failed 100"}));
    for (const QJsonObject& line : lines) {
        const int index = line["index"].toInt();
        if (index == 0) {
            EXPECT_EQ(line["file"].toString().toStdString(), wav);
            EXPECT_EQ(line["output"].toString().toStdString(), out.Path() + "a.mp3");
            EXPECT_EQ(line["cause"].toString(), "");
        } else if (index == 1) {
            EXPECT_EQ(line["file"].toString().toStdString(), text);
            EXPECT_TRUE(line["message"].toString().startsWith("The file cannot be read or is damaged. ("));
            // The cause is a fixed word for programs to test, while the message is meant for
            // people.
            EXPECT_EQ(line["cause"].toString(), "damaged");
        } else if (index == 2 && line["state"] == "failed") {
            // The stand-in gives no cause: the engine's words alone.
            EXPECT_EQ(line["message"].toString().toStdString(), "Error while decoding stream #0:0");
            EXPECT_EQ(line["cause"].toString(), "other");
        }
    }
    std::vector<int> overall;
    for (const QJsonObject& line : lines) {
        if (line["state"] == "progress")
            overall.push_back(line["percent"].toInt());
    }
    // The same figures as in the text output: 500, 1000, 1500, 2000 and 2500 of 2500 ms. Finishing
    // a.wav counts its full 1500 ms.
    EXPECT_EQ(overall, (std::vector<int>{20, 40, 60, 80, 100}));
    const QJsonObject& summary = lines.back();
    EXPECT_EQ(summary["state"].toString().toStdString(), "summary");
    // The summary belongs to no single file, so its index is -1 and its output is the folder.
    EXPECT_EQ(summary["index"].toInt(), -1);
    EXPECT_EQ(summary["message"].toString().toStdString(), "Converted 1 of 3 files");
    EXPECT_EQ(summary["output"].toString().toStdString(), out.Path());
}

TEST_F(ConvertCommandTest, TheTextFollowsTheLanguageTheUserChose)
{
    std::filesystem::create_directories(program.Path() + "Language");
    std::filesystem::copy_file(std::string(CONVOY_SOURCE_DIR) + "/data/Language/German.lng",
                               program.Path() + "Language/German.lng");
    // The test's XDG_CONFIG_HOME is the config folder below its home, so this is where the program
    // finds the user's choice of language.
    home.Write("config/Convoy/Language/Language.ini", "[General]\nLanguage=German\n");
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string text = Source("text.txt", "b.txt");
    const TResult result = Convert({"--profile", "MP3 Audio (.mp3)", "--output", out.Path(), wav, text});
    EXPECT_EQ(result.ExitCode, 1);
    // The lines are looked for one by one, without regard to their order. With the text file
    // refused, a.wav is the whole work: 500 of 1500 ms gives 33%.
    for (const std::string& line :
         {std::string("Profil: MP3 Audio (.mp3)\n"), "[1/1] a.wav -> " + out.Path() + "a.mp3: Warten\n",
          text + ": nicht konvertiert: Die Datei lässt sich nicht lesen oder ist beschädigt. (",
          std::string("[1/1] a.wav: 50%\n"), std::string("Gesamt: 33%\n"),
          std::string("[1/1] a.wav: Fertig\n"), std::string("1 von 2 Dateien konvertiert\n"),
          "  fertig: " + wav + " -> " + out.Path() + "a.mp3\n", "  nicht konvertiert: " + text + ": "})
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << "\n" << result.Out;
}

// Gives the verification one sound output, one that is too short, one that is no media file and
// one with damaged data, then one that lacks its video stream. The sources are good in each case,
// so what is reported concerns the outputs.
TEST_F(ConvertCommandTest, VerifyDecodesEachOutputAndFailsWhatIsNotSound)
{
    // The stand-in encoder gives each output a prepared file.
    const std::string tone = MediaFixtures::Path("tone.wav");  // 1.5 s
    // The data runs at 22050 * 4 = 88200 bytes per second. The cut takes off 79380 bytes, which is
    // 0.9 s and a whole number of 4-byte sample frames, and leaves 0.6 of 1.5 s.
    const std::string cut = in.Path() + "cut.wav";
    std::filesystem::copy_file(tone, cut);
    // Cut after 0.6 s, on a sample's edge: the header still tells 1.5 s.
    std::filesystem::resize_file(cut, std::filesystem::file_size(tone) - 22050 * 4 * 9 / 10);
    const std::string damaged = in.Path() + "damaged.flac";
    {
        // The damage is 64 bytes in the middle. The beginning stays intact, so the file still
        // opens and the fault shows only when the stream is decoded.
        std::string bytes = TempFolder::Read(MediaFixtures::Path("tone.flac"));
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    const std::string good = Source("tone.wav", "good.wav");
    const std::string truncated = Source("tone.wav", "truncated.wav");
    // Has no entry in outputCopies, so the fake encoder's own output remains, which cannot be
    // opened as media.
    const std::string text = Source("tone.wav", "text.wav");
    // Its output is named broken.wav but holds FLAC data. The expected message is about decoding,
    // so the wrong extension does not keep the file from being opened.
    const std::string broken = Source("tone.flac", "broken.flac");
    outputCopies = {{out.Path() + "good.wav", tone},
                    {out.Path() + "truncated.wav", cut},
                    {out.Path() + "broken.wav", damaged}};
    TResult result =
        Convert({"--verify", "--jobs", "1", "--profile", "WAV Audio (.wav)", "--output", out.Path(), good, truncated,
                 text, broken});
    EXPECT_EQ(result.ExitCode, 1);
    for (const std::string& line :
         {std::string("[1/4] good.wav: Verifying\n"), std::string("[1/4] good.wav: Verified\n"),
          std::string("[2/4] truncated.wav: Error: verification failed: the output lasts 0.60 s instead of 1.50 s\n"),
          std::string("[3/4] text.wav: Error: verification failed: the output cannot be opened: "),
          std::string("[4/4] broken.flac: Error: verification failed: stream #0 fails to decode after "),
          std::string("Converted 1 of 4 files\n"), "  done: " + good + " -> " + out.Path() + "good.wav\n",
          "  failed: " + truncated + ": verification failed: the output lasts"})
        EXPECT_NE(result.Out.find(line), std::string::npos) << line << "\n" << result.Out;
    // What failed is kept for inspection.
    for (const char* name : {"truncated.wav", "text.wav", "broken.wav"})
        EXPECT_TRUE(TFileUtils::FileExists(out.Path() + name)) << name;

    // A stream that the profile asks for is missing.
    const std::string video = Source("av.mp4", "clip.mp4");
    // Assigning replaces the earlier entries. The output gets the name of a video file, but holds
    // only sound.
    outputCopies = {{out.Path() + "clip.mp4", MediaFixtures::Path("tone.mp3")}};
    result = Convert({"--verify", "--json", "--profile", "MP4 Video (H.264 + AAC) (.mp4)", "--output", out.Path(),
                      video});
    EXPECT_EQ(result.ExitCode, 1);
    // The expected piece depends on the keys coming in alphabetical order, message, output,
    // percent, state, with the closing brace right after the last.
    EXPECT_NE(result.Out.find(R"("message":"verification failed: the output has no video stream","output":")"
                              + out.Path() + R"(clip.mp4","percent":100,"state":"failed"})"),
              std::string::npos)
        << result.Out;
}

// The source name has 252 + 3 = 255 bytes and the output name 252 + 4 = 256. The dry run and the
// real run must refuse the file with the same message.
TEST_F(ConvertCommandTest, ADryRunSeesAnOutputNameTheFolderCannotHold)
{
    // The longest name a folder takes, whose ".wav" output is one byte longer.
    const std::string source = Source("tone.wav", std::string(252, 's') + ".ts");
    const std::string output = out.Path() + std::string(252, 's') + ".wav";
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args{"--profile", "WAV Audio (.wav)", "--output", out.Path(), source};
        if (dryRun)
            args.insert(args.begin(), "--dry-run");
        const TResult result = Convert(args);
        EXPECT_EQ(result.ExitCode, 1) << result.Out << result.Err;
        EXPECT_NE(result.Out.find(source + ": not converted: The output file's name is too long for the output folder. ("
                                  + output + ": File name too long)\n"),
                  std::string::npos)
            << result.Out;
        // The refusal comes before the encoder is given the name, in the real run as well.
        EXPECT_FALSE(Assigned(output));
    }
}
