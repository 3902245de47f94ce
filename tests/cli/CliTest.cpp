/*
 * Runs the command line program's info and help commands and checks exit codes, JSON lines and
 * messages. Most tests call RunCli inside the test process through RunInProcess, which turns each
 * output line into an object; one starts the built program to see the exit code that a shell would
 * get. The media facts are compared with what ffprobe says about the same fixture. Exit code 0
 * means success, 1 that a file failed, and 2 wrong usage.
 */
#include "MediaFixtures.h"
#include "cli/CliCommand.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

struct TRun {
    int ExitCode;
    std::vector<QJsonObject> Objects; // one per output line
    std::string Errors;
};

// Puts the program name in front, as in argv, and collects both streams.
TRun RunInProcess(std::vector<std::string> args)
{
    args.insert(args.begin(), "convoy-cli");
    std::ostringstream out, err;
    // Initialisers in braces are evaluated from left to right, so err.str() is read after RunCli
    // has written to it.
    TRun run { RunCli(args, out, err), {}, err.str() };
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        // The ASSERT macros need a function without a result, so a bad line is reported here and
        // then added as an empty object, which keeps the number of lines right.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        run.Objects.push_back(document.object());
    }
    return run;
}

} // namespace

TEST(CliInfo, OneObjectPerFileWithTheProbesFacts)
{
    const std::string good = MediaFixtures::Path("av.mp4");
    const std::string missing = MediaFixtures::Path("missing.mp3");
    const TRun run = RunInProcess({ "info", good, missing });
    EXPECT_EQ(run.ExitCode, 1);
    ASSERT_EQ(run.Objects.size(), 2u);

    const QJsonObject& info = run.Objects[0];
    EXPECT_EQ(info["File"].toString().toStdString(), good);
    EXPECT_TRUE(info["Opened"].toBool());
    EXPECT_EQ(info["StreamCount"].toInt(), 2);
    const QJsonObject format = MediaFixtures::FFprobe(good)["format"].toObject();
    // ffprobe gives seconds as text and the program whole microseconds, so "1.5" would have to
    // match 1500000.
    EXPECT_EQ(info["FileStreamInfo"]["Duration"].toInteger(),
        std::llround(format["duration"].toString().toDouble() * 1e6));
    const QJsonArray video = info["VideoStreams"].toArray();
    ASSERT_EQ(video.size(), 1);
    // Index counts the streams of the whole file, not the place in the VideoStreams array, so it
    // can be compared with FirstVideoStream.
    EXPECT_EQ(video[0]["Index"].toInt(), info["FirstVideoStream"].toInt());
    EXPECT_EQ(video[0]["Width"].toInt(), 320);
    EXPECT_EQ(video[0]["FrameRateNum"].toInt(), 25);
    const QJsonArray audio = info["AudioStreams"].toArray();
    ASSERT_EQ(audio.size(), 1);
    EXPECT_GT(audio[0]["SampleRate"].toInt(), 0);

    EXPECT_FALSE(run.Objects[1]["Opened"].toBool());
    EXPECT_EQ(run.Objects[1]["Error"].toString().toStdString(), missing + ": no such file or directory");
}

TEST(CliInfo, WrongUsage)
{
    // No command, a command without files and an unknown command all give the usage on the error
    // stream, whereas asking for help is a success and writes to the output.
    for (const std::vector<std::string>& args :
        { std::vector<std::string> {}, { "info" }, { "nosuchcommand", "a.mp3" } }) {
        const TRun run = RunInProcess(args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Objects.empty());
        EXPECT_NE(run.Errors.find("usage: convoy-cli"), std::string::npos) << run.Errors;
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({ "convoy-cli", "help" }, out, err), 0);
    EXPECT_NE(out.str().find("info FILE..."), std::string::npos);
}

TEST(CliInfo, TheProgramsExitCodes)
{
    struct TCase {
        QStringList Args;
        int ExitCode;
        int Lines;
    };
    const QString good = QString::fromStdString(MediaFixtures::Path("tone.flac"));
    const QString broken = QString::fromStdString(MediaFixtures::Path("random.mp4"));
    const TCase cases[] = {
        { { "info", good }, 0, 1 },
        { { "info", broken }, 1, 1 },
        { { "info", good, broken }, 1, 2 },
        { { "info" }, 2, 0 },
    };
    for (const TCase& c : cases) {
        QProcess process;
        process.start(CONVOY_PROGRAM_DIR "/convoy-cli", c.Args);
        // The limit is two minutes; after it the case ends the test instead of hanging it.
        ASSERT_TRUE(process.waitForFinished(120000)) << c.Args.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.ExitCode) << c.Args.join(' ').toStdString();
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        int objects = 0;
        for (const QByteArray& line : lines) {
            // The split leaves an empty piece behind the last line end, which is not an object to
            // count.
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            EXPECT_TRUE(QJsonDocument::fromJson(line, &error).isObject()) << line.toStdString();
            ++objects;
        }
        EXPECT_EQ(objects, c.Lines);
    }
}

TEST(CliInfo, EveryCommandPrintsItsHelp)
{
    const std::vector<std::vector<std::string>> cases = {
        { "convert", "--help" },
        { "convert", "a.wav", "-h" },
        { "info", "--help" },
        { "profiles", "-h" },
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> argv { "convoy-cli" };
        argv.insert(argv.end(), args.begin(), args.end());
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(argv, out, err), 0) << err.str();
        // rfind with position 0 can match only at the start, so 0 means that the text begins with
        // the usage of that very command. In the second case the flag comes after a file name and
        // still wins.
        EXPECT_EQ(out.str().rfind("usage: convoy-cli " + args.front(), 0), 0u) << out.str();
        EXPECT_EQ(err.str(), "");
    }
    // After "--" it is a name like any other.
    const TRun named = RunInProcess({ "info", "--", "--help" });
    // Help would have returned 0; 1 is the code for a file that could not be opened.
    EXPECT_EQ(named.ExitCode, 1);
    ASSERT_EQ(named.Objects.size(), 1u);
    EXPECT_EQ(named.Objects[0]["File"].toString(), "--help");
}

TEST(CliInfo, ASourceNameWithAPercentSignIsTheFileItNames)
{
    TempFolder folder;
    // FFmpeg takes %d in an image name for a running number and would look for files such as
    // shot0.png, so the name has to reach it as a plain one.
    const std::string shot = folder.Path() + "shot%d.png";
    const std::string made = MadeMedia(std::string(CONVOY_TEST_DATA_DIR) + "/cli", "frame.png",
        { "-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1" });
    // The picture is made under a plain name and then copied, so that the pattern plays no part in
    // making it.
    std::filesystem::copy_file(made, shot);
    const TRun run = RunInProcess({ "info", shot });
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    ASSERT_EQ(run.Objects.size(), 1u);
    EXPECT_TRUE(run.Objects[0]["Opened"].toBool()) << run.Objects[0]["Error"].toString().toStdString();
}
