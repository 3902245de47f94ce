// Loudness normalisation: the source measured in a first pass, then brought
// to -16 LUFS with a true-peak ceiling of -1 dBTP, as the ffmpeg tool's
// ebur128 filter measures the result.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MediaEncoder.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TMeasured {
    double Integrated = 0;  // LUFS
    double TruePeak = 0;    // dBFS
};

// The number after `label` in `text`, followed by `unit` (std::regex is kept
// out: GCC 12 warns inside <regex> in the sanitizer build).
bool FigureAfter(const std::string& text, const std::string& label, const std::string& unit, double& figure)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return false;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    figure = std::strtod(start, &end);
    if (end == start)
        return false;
    while (*end == ' ')
        ++end;
    return std::string_view(end).substr(0, unit.size()) == unit;
}

// The summary of the ffmpeg tool's ebur128 filter.
TMeasured Measure(const std::string& file)
{
    const TToolResult run =
        RunTool("ffmpeg", {"-nostdin", "-hide_banner", "-nostats", "-i", file, "-af", "ebur128=peak=true", "-f",
                           "null", "-"});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    TMeasured measured;
    const size_t at = run.Errors.rfind("Summary:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no summary in\n" << run.Errors;
        return measured;
    }
    const std::string summary = run.Errors.substr(at);
    if (!FigureAfter(summary, "I:", "LUFS", measured.Integrated))
        ADD_FAILURE() << "no integrated loudness in\n" << summary;
    if (!FigureAfter(summary, "Peak:", "dBFS", measured.TruePeak))
        ADD_FAILURE() << "no true peak in\n" << summary;
    return measured;
}

// 4 s of a 440 Hz sine whose peaks reach `dBFS`, in stereo.
std::string Sine(const std::string& name, const char* amplitude)
{
    const QString wave = QString("%1*sin(2*PI*440*t)").arg(amplitude);
    return MediaFixture(name, {"-f", "lavfi", "-i", QString("aevalsrc=%1|%1:s=44100:d=4").arg(wave), "-c:a",
                               "pcm_s16le"});
}

}  // namespace

TEST(MediaEncoderLoudness, QuietAndLoudSourcesComeOutAtOneLoudnessUnderTheCeiling)
{
    LoadEngineLibraries();
    struct TCase {
        const char* Name;
        const char* Amplitude;  // of the sine
        const char* Codec;
        const char* Ext;
    };
    const TCase cases[] = {
        {"quiet.wav", "0.01778", "pcm_s16le", ".wav"},  // -35 dBFS
        {"loud.wav", "0.70795", "pcm_s16le", ".wav"},   // -3 dBFS
        {"loud.wav", "0.70795", "libmp3lame", ".mp3"},
    };
    TempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " as " + c.Codec);
        const std::string source = Sine(c.Name, c.Amplitude);
        TMediaEncoder encoder;
        std::vector<int> positions;
        int total = -1;
        encoder.OnProgress = [&](int, int, int, int current, float, float, int64_t, int totalDuration) {
            positions.push_back(current);
            total = totalDuration;
        };
        ASSERT_EQ(encoder.QueueInput(source), 0) << encoder.LastErrMsg();
        TOutputOptions out;
        out.AudioCodec = c.Codec;
        out.NormalizeLoudness = true;
        const std::string output = folder.Path() + c.Codec + c.Ext;
        ASSERT_TRUE(encoder.AssignOutput(0, output, &out)) << encoder.LastErrMsg();
        encoder.StartTasks(0);

        const TMeasured measured = Measure(output);
        EXPECT_NEAR(measured.Integrated, -16, 1);
        EXPECT_LT(measured.TruePeak, -1);
        EXPECT_NEAR(ProbeMedia(output).Duration, 4, 0.1);

        // The first pass reports the first half of the task, the second the
        // rest: never back, up to the whole.
        ASSERT_GT(total, 0);
        ASSERT_FALSE(positions.empty());
        EXPECT_LT(positions.front(), total / 2);
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        EXPECT_EQ(positions.back(), total);
    }
}

TEST(MediaEncoderLoudness, ASilentSourceConvertsAndStaysSilent)
{
    LoadEngineLibraries();
    const std::string source = MediaFixture("silence.wav", {"-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t",
                                                            "2", "-c:a", "pcm_s16le"});
    TempFolder folder;
    TMediaEncoder encoder;
    ASSERT_EQ(encoder.QueueInput(source), 0) << encoder.LastErrMsg();
    TOutputOptions out;
    out.AudioCodec = "pcm_s16le";
    out.NormalizeLoudness = true;
    ASSERT_TRUE(encoder.AssignOutput(0, folder.Path() + "silence.wav", &out)) << encoder.LastErrMsg();
    encoder.StartTasks(0);
    const TToolResult samples = RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", folder.Path() + "silence.wav",
                                                   "-f", "s16le", "-"});
    ASSERT_EQ(samples.ExitCode, 0) << samples.Errors;
    EXPECT_NEAR(static_cast<double>(samples.Output.size()), 2 * 22050 * 2, 2 * 2205);
    EXPECT_EQ(samples.Output.find_first_not_of('\0'), std::string::npos) << "the silence was brought up";
}
