#include "CliProgram.h"
#include "MediaFixtures.h"
#include "ShippedProfiles.h"
#include "app/Options.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "util/FileUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>

// convoy-cli convert with the real encoding component: every shipped profile
// converts generated sources, checked with ffprobe; bad input gets a clear
// message and a non-zero status, and leaves the sources and the output folder
// clean.
namespace {

namespace fs = std::filesystem;

// A source made once with the ffmpeg tool and kept in the build tree.
std::string Fixture(const std::string& name, const std::vector<std::string>& arguments)
{
    return MadeMedia(fs::path(CONVOY_TEST_DATA_DIR) / "convert", name, arguments);
}

// 2 s of 176x144 video at 25 frames/s with stereo sound.
std::string VideoSource()
{
    return Fixture("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k",
                                "-shortest"});
}

// 2 s of stereo sound without video. Tests that pass 2.0 to ExpectOutput rely on this length.
std::string AudioSource()
{
    return Fixture("song.wav", {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=2", "-ac", "2",
                                "-c:a", "pcm_s16le"});
}

// 30 s of video with sound, for runs that are stopped on the way.
std::string LongSource()
{
    return Fixture("long.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=30", "-f", "lavfi", "-i",
                                "sine=duration=30", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libvorbis", "-shortest"});
}

const std::span<const TProfileCase> ProfileCases = ShippedProfileCases();

// ffprobe writes durations as JSON strings such as "2.000000", so the value has to pass through
// toString; asking the JSON value for a double directly would give 0. A missing duration also
// gives 0.
double Seconds(const QJsonObject& object)
{
    return object["duration"].toString().toDouble();
}

// Returns void because ASSERT_FALSE leaves the function with a plain return. An unreadable file
// ends the checks here, and the calling test goes on.
void ExpectOutput(const TProfileCase& c, const std::string& output, double sourceSeconds)
{
    SCOPED_TRACE(std::string(c.File) + ": " + output);
    const QJsonObject probe = MediaFixtures::FFprobe(output);
    ASSERT_FALSE(probe.isEmpty()) << "ffprobe cannot read it";
    const QJsonObject format = probe["format"].toObject();
    EXPECT_EQ(format["format_name"].toString().toStdString(), c.FormatName);
    // Codecs work in whole frames and may pad the ends, so the length may differ a little: for a
    // 2.0 s source, 1.5 to 2.5 s passes.
    EXPECT_NEAR(Seconds(format), sourceSeconds, 0.5);
    std::string video, audio, size;
    for (const QJsonValue& value : probe["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        // The first stream of each kind counts. A kind that is absent leaves its string empty,
        // which is how an empty VideoCodec also proves that an audio profile wrote no video
        // stream.
        if (stream["codec_type"] == "video" && video.empty()) {
            video = stream["codec_name"].toString().toStdString();
            size = std::to_string(stream["width"].toInt()) + "x" + std::to_string(stream["height"].toInt());
        } else if (stream["codec_type"] == "audio" && audio.empty()) {
            audio = stream["codec_name"].toString().toStdString();
        }
    }
    EXPECT_EQ(video, c.VideoCodec);
    EXPECT_EQ(audio, c.AudioCodec);
    // With an empty FrameSize the size is not compared.
    if (*c.FrameSize) {
        EXPECT_EQ(size, c.FrameSize);
    }
}

// Bare names of the entries, subfolders included. A directory is listed in no fixed order, so the
// names are sorted to let tests compare them with a literal list. A folder that does not exist
// throws, which fails the test.
std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Size and time of last change, to show that a source was left alone.
std::pair<uintmax_t, fs::file_time_type> Stamp(const std::string& file)
{
    return {fs::file_size(file), fs::last_write_time(file)};
}

// Lets the first of the files a.mkv and b.mkv get under way, calls `underWay`
// (when given), then sends `signal`: the run must end as a stopped one.
TCliRun StopWhenUnderWay(QProcess* process, int signal, const std::function<void()>& underWay = nullptr)
{
    std::string seen;
    // Text arrives in pieces, so the search runs over everything read so far: "a.mkv: " may come
    // in one read and the percentage in the next. The percentage shows that work on a file has
    // begun. The 60 s limit applies to each wait for new text, not to the loop as a whole.
    while (seen.find("a.mkv: ") == std::string::npos || seen.find("%\n") == std::string::npos) {
        if (!process->waitForReadyRead(60000)) {
            ADD_FAILURE() << "the run did not get under way: " << seen;
            break;
        }
        seen += process->readAllStandardOutput().toStdString();
    }
    // Called before the signal, while the process still exists, so that the callback can look at
    // it from outside.
    if (underWay)
        underWay();
    kill(static_cast<pid_t>(process->processId()), signal);
    TCliRun run = TCli::Finish(process);
    // The text read in the loop has left the buffer of the QProcess, so Finish returns just the
    // rest; the two are joined to search the whole output.
    run.Out = seen + run.Out;
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Interrupted: stopping the run\n"), std::string::npos) << run.Out;
    // Holds when the signal comes before a.mkv is done and the caller passed exactly two sources,
    // hence the long source and the single job in the callers.
    EXPECT_NE(run.Out.find("Converted 0 of 2 files (stopped)\n"), std::string::npos) << run.Out;
    return run;
}

// Black pictures flashing white at 1 s and silence with a beep at 1 s, to
// 3 s; the stream named by `late` ("a" or "v") starts 0.32 s (8 pictures)
// after the other, its flash or beep as much earlier in its own time.
std::string FlashAndBeep(const char* late)
{
    const bool soundLate = std::strcmp(late, "a") == 0;
    const std::string flash = soundLate ? "1" : "0.68";
    const std::string beep = soundLate ? "0.68" : "1";
    const std::string pictureSeconds = soundLate ? "3" : "2.68";
    const std::string soundSeconds = soundLate ? "2.68" : "3";
    std::vector<std::string> video{"-f", "lavfi", "-i",
                                   "color=c=black:s=176x144:r=25:d=" + pictureSeconds +
                                       ",drawbox=c=white:t=fill:enable='between(t," + flash + "," + flash + "+0.1)'"};
    std::vector<std::string> sound{"-f", "lavfi", "-i",
                                   "aevalsrc=exprs='if(between(t," + beep + "," + beep +
                                       "+0.1),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + soundSeconds};
    std::vector<std::string>& later = soundLate ? sound : video;
    later.insert(later.begin(), {"-itsoffset", "0.32"});
    std::vector<std::string> arguments = video;
    arguments.insert(arguments.end(), sound.begin(), sound.end());
    arguments.insert(arguments.end(), {"-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le"});
    return Fixture(std::string("flash-beep-late-") + late + ".mkv", arguments);
}

// The presentation time of the first picture whose mean brightness passes
// 128, or of the first 5 ms of sound whose peak passes -20 dB; -1 when none.
double FirstEvent(const std::string& file, bool sound)
{
    const std::string graph = sound ? "amovie=" + file + ",asetnsamples=n=240,astats=metadata=1:reset=1"
                                    : "movie=" + file + ",signalstats";
    const std::string tag = sound ? "lavfi.astats.Overall.Peak_level" : "lavfi.signalstats.YAVG";
    const TToolResult probe = RunTool("ffprobe", {"-v", "error", "-f", "lavfi", "-i", graph, "-show_entries",
                                                  "frame=pts_time:frame_tags=" + tag, "-of", "csv=p=0"});
    std::istringstream lines(probe.Output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const double value = std::strtod(line.c_str() + comma + 1, nullptr);
        if (sound ? value > -20 : value > 128)
            return std::strtod(line.c_str(), nullptr);
    }
    return -1;
}

}  // namespace

TEST(ConvertEndToEnd, TheProfileListNamesTheAV1Profiles)
{
    TCli cli;
    const TCliRun run = TCli::Finish(cli.Start({}, "profiles"));
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* name : {"\nWebM Video (AV1 + Opus) (.webm)\n", "\nMP4 Video (AV1 + AAC) (.mp4)\n"})
        EXPECT_NE(run.Out.find(name), std::string::npos) << name << " is not in\n" << run.Out;
}

// The shipped Matroska profile with another video encoder and a quality level.
std::string QualityProfile(const TempFolder& folder, const std::string& codec, const char* level)
{
    std::string text = TempFolder::Read(CONVOY_PROGRAM_DIR "/Profiles/MKV.xml");
    const std::string codecAttr = "VideoCodec=\"h264\"";
    text.replace(text.find(codecAttr), codecAttr.size(), "VideoCodec=\"" + codec + "\"");
    text.insert(text.find("></TProfile>"), std::string(" VideoQuality=\"") + level + "\"");
    return folder.Write(codec + "-" + level + ".xml", text);
}

TEST(ConvertEndToEnd, EachQualityLevelOfEachEncoderGivesAReadableFileThatShrinksToSmall)
{
    // Few small pictures: the AV1 encoders are slow.
    const std::string source = Fixture("quality.mp4", {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=10:duration=1",
                                                       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const std::pair<const char*, const char*> encoders[] = {
        {"h264", "h264"}, {"libx265", "hevc"}, {"libvpx-vp9", "vp9"}, {"libsvtav1", "av1"}, {"libaom-av1", "av1"}};
    const char* const levels[] = {"High", "Medium", "Small"};
    TempFolder profiles, out;
    TCli cli;
    for (const auto& [codec, decoded] : encoders) {
        uintmax_t larger = UINTMAX_MAX;
        for (const char* level : levels) {
            const std::string folder = out.Path() + codec + "-" + level;
            const TCliRun run = cli.Run({"--profile", QualityProfile(profiles, codec, level), "--output", folder,
                                         "--verify", source});
            SCOPED_TRACE(std::string(codec) + " " + level + "\n" + run.Out + run.Err);
            ASSERT_EQ(run.ExitCode, 0);
            const std::string output = folder + "/quality.mkv";
            const QJsonArray streams = MediaFixtures::FFprobe(output)["streams"].toArray();
            ASSERT_EQ(streams.size(), 1);
            EXPECT_EQ(streams[0].toObject()["codec_name"].toString().toStdString(), decoded);
            const uintmax_t size = fs::file_size(output);
            EXPECT_LT(size, larger);
            larger = size;
        }
    }
}

TEST(ConvertEndToEnd, EveryShippedProfileConvertsVideoAndAudioSources)
{
    const std::string video = VideoSource();
    const std::string audio = AudioSource();
    ASSERT_TRUE(TFileUtils::FileExists(video) && TFileUtils::FileExists(audio));
    const double videoSeconds = Seconds(MediaFixtures::FFprobe(video)["format"].toObject());
    const double audioSeconds = Seconds(MediaFixtures::FFprobe(audio)["format"].toObject());
    const auto videoStamp = Stamp(video);
    const auto audioStamp = Stamp(audio);
    ASSERT_EQ(std::size(ProfileCases), FilesOf(CONVOY_PROGRAM_DIR "/Profiles").size());

    TempFolder out;
    TCli cli;
    // Two programs at a time.
    const auto start = [&](size_t i) {
        const TProfileCase& c = ProfileCases[i];
        // The default schedule: a video alone leaves its codec threads to the
        // libraries, two audio files share the cores. Every output is
        // checked by the program's own decoders, too.
        std::vector<std::string> args{"--profile", std::string(CONVOY_PROGRAM_DIR "/Profiles/") + c.File,
                                      "--output", out.Path() + c.File, "--verify", video};
        if (!*c.VideoCodec)
            args.push_back(audio);
        return cli.Start(args);
    };
    const auto ended = [&](size_t i, const TCliRun& run) {
        const TProfileCase& c = ProfileCases[i];
        SCOPED_TRACE(std::string(c.File) + "\n" + run.Out + run.Err);
        EXPECT_EQ(run.ExitCode, 0);
        const std::string folder = out.Path() + c.File + "/";
        const std::string ext = fs::path(FilesOf(folder).at(0)).extension().string();
        ExpectOutput(c, folder + "clip" + ext, videoSeconds);
        if (!*c.VideoCodec)
            ExpectOutput(c, folder + "song" + ext, audioSeconds);
    };
    cli.RunTwoAtATime(ProfileCases.size(), start, ended);
    EXPECT_EQ(Stamp(video), videoStamp);
    EXPECT_EQ(Stamp(audio), audioStamp);
}

TEST(ConvertEndToEnd, EveryShippedAudioProfileConvertsAnEightKilohertzMonoSource)
{
    // Below the rates and bit rates that most profiles ask for.
    const std::string source = Fixture(
        "mono8k.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2", "-c:a", "pcm_s16le"});
    TCli cli;
    for (const TProfileCase& c : ProfileCases) {
        if (*c.VideoCodec)
            continue;
        TempFolder out;
        const std::string profile = std::string(CONVOY_PROGRAM_DIR "/Profiles/") + c.File;
        const TCliRun run = cli.Run({"--profile", profile, "--output", out.Path(), source});
        SCOPED_TRACE(std::string(c.File) + "\n" + run.Out + run.Err);
        EXPECT_EQ(run.ExitCode, 0);
        if (run.ExitCode == 0)
            ExpectOutput(c, out.Path() + FilesOf(out.Path()).at(0), 2.0);
    }
}

TEST(ConvertEndToEnd, ADisplayNameChoosesTheProfile)
{
    TempFolder out;
    // Gives the name shown to users where the test above gives the path of the XML file. The
    // temporary TCli, and with it the home, lives until Run has returned.
    const TCliRun run = TCli().Run({"--profile", "MP3 Audio (.mp3)", "--output", out.Path(), AudioSource()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[1/1] song.wav: Finish\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Overall: 100%\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Converted 1 of 1 files\n"), std::string::npos) << run.Out;
    ExpectOutput({"MP3.xml", "mp3", "", "mp3", ""}, out.Path() + "song.mp3", 2.0);
}

TEST(ConvertEndToEnd, TheCommandUsesTheSettingsThatTheProgramStored)
{
    // This test program stores the settings as the window does, in the home
    // that convoy-cli runs with.
    TCli cli;
    TempFolder out;
    {
        ScopedEnv home("HOME", cli.Home());
        ScopedEnv config("XDG_CONFIG_HOME", cli.Home() + "config");
        // Drops an instance made earlier in this test program, so that Instance() below is built
        // with the changed environment; the check of FileName confirms that it was.
        TOptions::ResetInstance();
        TOptions& options = TOptions::Instance();
        EXPECT_EQ(options.FileName(), cli.Home() + "config/Convoy/convoy.ini");
        options.SetOutputPath(out.Path());
        options.SetLastUsedProfile("WAV Audio (.wav)");
        // With this value the run is expected to replace an existing file: the checks below find a
        // single song.wav, and it is a real WAV file instead of the text "older".
        options.SetDestFileExistAction(1);
        // Done while the environment still points to the home of the run, so that later code in
        // this test program does not go on with these settings.
        TOptions::ResetInstance();
    }
    const std::string older = out.Write("song.wav", "older");

    // Neither a profile nor an output folder is given, so both must come from the stored settings.
    const TCliRun run = cli.Run({AudioSource()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Profile: WAV Audio (.wav)\n"), std::string::npos) << run.Out;
    EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{"song.wav"});
    ExpectOutput({"WAV.xml", "wav", "", "pcm_s16le", ""}, older, 2.0);
    // No settings file of its own.
    EXPECT_EQ(FilesOf(cli.Home() + "config/Convoy"),
              (std::vector<std::string>{"Language", "UserProfiles", "convoy.ini"}));
}

TEST(ConvertEndToEnd, BadInputGetsAClearMessageAndLeavesNothingBehind)
{
    TempFolder in;
    const std::string text = in.Write("notes.txt", "not media\n");
    const std::string truncated = in.Path() + "cut.mp4";
    fs::copy_file(MediaFixtures::Path("truncated.mp4"), truncated);
    const std::string missing = in.Path() + "missing.wav";
    const std::string good = AudioSource();
    const auto stamps = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>{
        {text, Stamp(text)}, {truncated, Stamp(truncated)}, {good, Stamp(good)}};
    const std::string blocker = in.Write("file", "x");

    struct TCase {
        const char* Title;
        std::vector<std::string> Args;  // the output folder goes first
        int ExitCode;
        std::string Expected;  // in the output and errors
    };
    const TCase cases[] = {
        {"missing file", {missing}, 1, missing + ": not converted: The file cannot be read or is damaged. (" + missing},
        {"not media", {text}, 1, text + ": not converted: "},
        {"truncated", {truncated}, 1, truncated + ": not converted: "},
        {"one good among bad", {missing, good, text}, 1, "Converted 1 of 3 files"},
        {"unknown profile", {"--profile", "No Such Profile (.xyz)", good}, 2, "unknown profile"},
        {"output under a file", {"--output", blocker + "/out", good}, 1, "cannot be written to"},
        {"unwritable output", {"--output", "/proc/1", good}, 1, "cannot be written to"},
    };
    TCli cli;
    for (const TCase& c : cases) {
        TempFolder out;
        std::vector<std::string> args{"--profile", "WAV Audio (.wav)", "--output", out.Path()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TCliRun run = cli.Run(args);
        SCOPED_TRACE(std::string(c.Title) + "\n" + run.Out + run.Err);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_NE((run.Out + run.Err).find(c.Expected), std::string::npos);
        for (const std::string& file : FilesOf(out.Path()))
            EXPECT_GT(fs::file_size(out.Path() + file), 0u) << file;
    }
    for (const auto& [file, stamp] : stamps)
        EXPECT_EQ(Stamp(file), stamp) << file;
    EXPECT_FALSE(TFileUtils::FileExists(missing));
}

// A source without what the profile needs is refused with a reason a person
// understands, in the language the user chose, and with its cause for
// scripts; the file queued after it converts.
TEST(ConvertEndToEnd, ASourceWithoutWhatTheProfileNeedsIsRefusedWithItsReason)
{
    const std::string silent = Fixture("silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1",
                                                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const struct {
        const char* Profile;
        std::string Refused;
        std::string Accepted;
        const char* Cause;
        const char* English;
        const char* German;
    } cases[] = {
        {"DV Video (.dv)", AudioSource(), silent, "no-video", "The file has no video, which this profile needs.",
         "Die Datei hat kein Video, das dieses Profil braucht."},
        {"MP3 Audio (.mp3)", silent, AudioSource(), "no-sound", "The file has no sound, which this profile needs.",
         "Die Datei hat keinen Ton, den dieses Profil braucht."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile);
        TCli cli;
        TempFolder out;
        const TCliRun json = cli.Run({"--json", "--profile", c.Profile, "--output", out.Path(), c.Refused, c.Accepted});
        EXPECT_EQ(json.ExitCode, 1) << json.Out << json.Err;
        std::map<std::string, QJsonObject> ends;  // the last line of each file
        std::istringstream lines(json.Out);
        for (std::string line; std::getline(lines, line);) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (object["index"].toInt() >= 0)
                ends[object["file"].toString().toStdString()] = object;
        }
        EXPECT_EQ(ends[c.Refused]["state"].toString(), "skipped");
        EXPECT_EQ(ends[c.Refused]["cause"].toString(), c.Cause);
        EXPECT_EQ(ends[c.Refused]["message"].toString().toStdString(), c.English);
        EXPECT_EQ(ends[c.Accepted]["state"].toString(), "finished") << json.Out;
        EXPECT_EQ(ends[c.Accepted]["cause"].toString(), "");

        TempFolder germanOut;
        fs::create_directories(cli.Home() + "config/Convoy/Language");
        std::ofstream(cli.Home() + "config/Convoy/Language/Language.ini") << "[General]\nLanguage=German\n";
        const TCliRun text = cli.Run({"--profile", c.Profile, "--output", germanOut.Path(), c.Refused});
        EXPECT_NE(text.Out.find(c.Refused + ": nicht konvertiert: " + c.German + "\n"), std::string::npos) << text.Out;
    }
}

TEST(ConvertEndToEnd, InterruptStopsTheRunAndLeavesNoPartialOutput)
{
    const std::string longer = LongSource();
    TempFolder in, out;
    // With one job, b.mkv has to wait while a.mkv is being converted, so the signal finds one file
    // in progress and one untouched.
    std::vector<std::string> args{"--profile", "MP4 Video (H.264 + AAC) (.mp4)", "--output", out.Path(), "--jobs", "1"};
    for (const char* name : {"a.mkv", "b.mkv"}) {
        // The copies carry the names that StopWhenUnderWay looks for in the output.
        fs::copy_file(longer, in.Path() + name);
        args.push_back(in.Path() + name);
    }
    TCli cli;
    const TCliRun run = StopWhenUnderWay(cli.Start(args), SIGINT);
    SCOPED_TRACE(run.Out + run.Err);
    // The stopped task removed what it had written; the second never
    // started. Nothing looks like a result.
    EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{});
}

TEST(ConvertEndToEnd, TerminateAndHangUpStopTheRunAsAnInterruptDoes)
{
    const std::string longer = LongSource();
    TempFolder in;
    for (const char* name : {"a.mkv", "b.mkv"})
        fs::copy_file(longer, in.Path() + name);
    // The program raises a low soft limit of open files to the hard limit.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // A soft limit may not exceed the hard one, hence the minimum: a hard limit of 4096 gives 256,
    // one of 128 gives 128.
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);

    TCli cli;
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder out;
        // A child inherits the limits in force when it is forked, so the limit of this program is
        // lowered just around the start and put back at once. As the hard limit stays the same,
        // raising the soft one again needs no privileges.
        setrlimit(RLIMIT_NOFILE, &lowered);
        QProcess* process = cli.Start({"--profile", "MP4 Video (H.264 + AAC) (.mp4)", "--output", out.Path(),
                                       "--jobs", "1", in.Path() + "a.mkv", in.Path() + "b.mkv"});
        setrlimit(RLIMIT_NOFILE, &before);
        std::string limits;
        const TCliRun run = StopWhenUnderWay(process, signal, [&] {
            // Has to be read during the run, as the /proc entry goes away with the process. By
            // then progress has been printed, so the program is past its start-up.
            limits = TempFolder::Read("/proc/" + std::to_string(process->processId()) + "/limits");
        });
        SCOPED_TRACE(run.Out + run.Err);
        // The stopped task removed what it had written; the second never
        // started.
        EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{});
        std::istringstream lines(limits);
        std::string line;
        // The body is empty on purpose: the loop stops with the wanted line still in `line`.
        while (std::getline(lines, line) && !line.starts_with("Max open files")) {
        }
        // Behind the label come the soft limit, the hard limit and the unit, padded with spaces
        // that >> skips. "256 4096 files" would mean the limit was not raised; "4096 4096 files"
        // passes.
        std::istringstream fields(line.substr(std::strlen("Max open files")));
        std::string soft, hard;
        fields >> soft >> hard;
        EXPECT_EQ(soft, hard) << line;
    }
}

TEST(ConvertEndToEnd, AFifoIsRefusedWithoutWaitingForAWriter)
{
    TempFolder in, out;
    const std::string fifo = in.Path() + "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody ever writes to the FIFO: a program that opened it would wait for
    // ever, so it gets a minute and is then ended.
    const auto finish = [](QProcess* process) {
        if (!process->waitForFinished(60000)) {
            ADD_FAILURE() << "still waiting for the FIFO";
            process->kill();
            process->waitForFinished();
        }
        TCliRun run{process->exitCode(), process->readAllStandardOutput().toStdString(),
                    process->readAllStandardError().toStdString()};
        delete process;
        return run;
    };

    TCli cli;
    const TCliRun convert =
        finish(cli.Start({"--profile", "WAV Audio (.wav)", "--output", out.Path(), fifo, AudioSource()}));
    EXPECT_EQ(convert.ExitCode, 1) << convert.Out << convert.Err;
    EXPECT_NE(convert.Out.find(fifo + ": not converted: The file cannot be read or is damaged. (" + fifo
                               + ": not an ordinary file (a FIFO))\n"),
              std::string::npos) << convert.Out;
    EXPECT_NE(convert.Out.find("Converted 1 of 2 files\n"), std::string::npos) << convert.Out;
    EXPECT_EQ(FilesOf(out.Path()), std::vector<std::string>{"song.wav"});

    auto* process = new QProcess;
    process->start(CONVOY_PROGRAM_DIR "/convoy-cli", {"info", QString::fromStdString(fifo)});
    const TCliRun info = finish(process);
    EXPECT_EQ(info.ExitCode, 1);
    EXPECT_NE(info.Out.find("\"Error\":\"" + fifo + ": not an ordinary file (a FIFO)\""), std::string::npos)
        << info.Out << info.Err;
}

namespace {

// 2 s of 320x240 pictures in an AVI whose rate has a denominator beyond 16
// bits, as capture programs write it: 1000000/66667, about 15 frames a
// second. The sound lasts a little longer.
std::string LargeDenominatorSource()
{
    return Fixture("large-denominator.avi",
                   {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=2.2", "-r", "1000000/66667", "-c:v", "mjpeg",
                    "-c:a", "pcm_s16le"});
}

// The video stream's rate as ffprobe reads it.
double FrameRate(const std::string& file)
{
    for (const QJsonValue& value : MediaFixtures::FFprobe(file)["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"] != "video")
            continue;
        for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
            const QStringList parts = stream[key].toString().split('/');
            if (parts.size() == 2 && parts[0].toDouble() > 0 && parts[1].toDouble() > 0)
                return parts[0].toDouble() / parts[1].toDouble();
        }
    }
    return 0;
}

}  // namespace

TEST(ConvertEndToEnd, EveryVideoProfileTakesARateWithALargeDenominator)
{
    const std::string source = LargeDenominatorSource();
    const double seconds = Seconds(MediaFixtures::FFprobe(source)["format"].toObject());
    // The disc and DV profiles make a standard rate (DV that of NTSC, the
    // nearer one); the others keep the source's as near as their encoder
    // can write it (MPEG-4: 15/1).
    const std::map<std::string, double> standardRates{
        {"DV.xml", 30000.0 / 1001}, {"DVD.xml", 25}, {"SVCD.xml", 25}, {"VCD.xml", 25}};
    TempFolder out;
    TCli cli;
    for (const TProfileCase& c : ProfileCases) {
        if (!*c.VideoCodec)
            continue;
        const std::string folder = out.Path() + c.File + "/";
        const TCliRun run =
            cli.Run({"--profile", std::string(CONVOY_PROGRAM_DIR "/Profiles/") + c.File, "--output", folder, source});
        SCOPED_TRACE(std::string(c.File) + "\n" + run.Out + run.Err);
        EXPECT_EQ(run.ExitCode, 0);
        const std::vector<std::string> files = FilesOf(folder);
        if (files.size() != 1) {
            ADD_FAILURE() << files.size() << " outputs";
            continue;
        }
        TProfileCase expected = c;
        if (std::string(c.File) == "DV.xml")
            expected.FrameSize = "720x480";
        ExpectOutput(expected, folder + files[0], seconds);
        const auto standard = standardRates.find(c.File);
        EXPECT_NEAR(FrameRate(folder + files[0]), standard == standardRates.end() ? 15.0 : standard->second, 0.01);
    }
}

TEST(ConvertEndToEnd, SoundThatStartsOffThePicturesStaysInStepWithThem)
{
    // DV and AVI start both streams together; the others keep the offset.
    const char* const profiles[] = {"DV Video (.dv)",           "AVI Video (MPEG-4 + MP3) (.avi)",
                                    "MPEG-1 VCD Video (.mpg)",  "MPEG-2 SVCD Video (.mpg)",
                                    "MPEG-2 DVD Video (.vob)",  "MP4 Video (H.264 + AAC) (.mp4)"};
    TCli cli;
    for (const char* late : {"a", "v"}) {
        const std::string source = FlashAndBeep(late);
        ASSERT_NEAR(FirstEvent(source, true) - FirstEvent(source, false), 0.0, 0.01) << source;
        for (const char* profile : profiles) {
            SCOPED_TRACE(std::string(profile) + ", late: " + late);
            TempFolder out;
            const TCliRun run = cli.Run({"--profile", profile, "--output", out.Path(), source});
            EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
            if (run.ExitCode != 0)
                continue;
            const std::string output = out.Path() + FilesOf(out.Path()).at(0);
            const double flash = FirstEvent(output, false);
            const double beep = FirstEvent(output, true);
            EXPECT_GE(flash, 0);
            EXPECT_GE(beep, 0);
            // Within a picture (25 frames/s) and the 5 ms of the measure.
            EXPECT_NEAR(beep, flash, 0.045);
        }
    }
}

namespace {

// Pictures at the NTSC rate, as phones and cameras write them, with AAC
// sound of the given length (none: no sound stream).
std::string ClipWithSound(const std::string& name, const char* pictures, const char* sound)
{
    std::vector<std::string> arguments{"-f", "lavfi", "-i",
                                       std::string("testsrc=size=320x240:rate=30000/1001:duration=") + pictures};
    if (*sound)
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", std::string("sine=duration=") + sound});
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
    return Fixture(name, arguments);
}

// The pictures counted, and the seconds of sound decoded (-1: no sound).
std::pair<int, double> PicturesAndSound(const std::string& file)
{
    const TToolResult pictures = RunTool("ffprobe", {"-v", "error", "-select_streams", "v", "-count_frames",
                                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    const TToolResult sound = RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-vn", "-f", "s16le", "-ac",
                                                 "1", "-ar", "48000", "-"});
    const bool hasSound = MediaFixtures::FFprobe(file)["streams"].toArray().size() > 1;
    return {std::atoi(pictures.Output.c_str()), hasSound ? static_cast<double>(sound.Output.size()) / 2 / 48000 : -1};
}

}  // namespace

TEST(ConvertEndToEnd, DVGivesEveryPictureItsSoundWhateverTheSoundsLength)
{
    const struct {
        const char* Name;
        std::string Source;
        int Pictures;  // in the output: all of the source's
        bool Sound;
    } cases[] = {
        {"sound shorter", ClipWithSound("dv-sound-shorter.mp4", "2", "1.5"), 60, true},
        {"sound longer", ClipWithSound("dv-sound-longer.mp4", "1.5", "2"), 45, true},
        {"no sound", ClipWithSound("dv-no-sound.mp4", "2", ""), 60, false},
    };
    TCli cli;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder out;
        const TCliRun run = cli.Run({"--profile", "DV Video (.dv)", "--output", out.Path(), c.Source});
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        const auto [pictures, sound] = PicturesAndSound(out.Path() + FilesOf(out.Path()).at(0));
        EXPECT_EQ(pictures, c.Pictures);
        // The sound lasts as long as the pictures: silence fills what the
        // source lacks, and what it has beyond them has no picture to go in.
        if (c.Sound) {
            EXPECT_NEAR(sound, c.Pictures * 1001.0 / 30000, 0.001);
        } else {
            EXPECT_EQ(sound, -1);
        }
    }
}
