#include "ConversionTestSupport.h"

#include "conversion/MediaEncoderAdapter.h"
#include "support/MadeMedia.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

// The run with the real encoding component: events arrive on its threads and
// reach the rows on this one; a run closed half-way leaves no partial output.
namespace {

// Ten seconds of video with sound, made once.
std::string LongClip()
{
    return MadeMedia(std::filesystem::path(CONVOY_TEST_DATA_DIR) / "conversion", "ten.mkv",
                     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                      "sine=duration=10", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libvorbis", "-shortest"});
}

std::unique_ptr<TProfile> ShippedProfile(const std::string& file)
{
    auto profile = std::make_unique<TProfile>();
    profile->LoadFromFile(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + file);
    return profile;
}

}  // namespace

class ConversionEngineTest : public ConversionTest {
protected:
    std::unique_ptr<TConversionRun> MakeEngineRun()
    {
        TConversionSettings settings = Settings();
        settings.FillOutputOptions = TConversionSettings::ProfileOutputOptions;
        return std::make_unique<TConversionRun>(list, TMediaEncoderAdapter::Create(), settings, 100);
    }
};

TEST_F(ConversionEngineTest, ARunConvertsEveryFileAndEndsWithTheBarFull)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile("MP3.xml"));
    list.Add(Source("av.mp4", "b.mp4"), ShippedProfile("MP3.xml"));
    auto run = MakeEngineRun();
    ASSERT_EQ(run->Rows().size(), 2u);
    std::vector<std::string> states[2];
    run->SetEvents({[&](int row) { states[row].push_back(run->Rows()[row].State); }, nullptr, nullptr});
    run->Start();
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return run->Ended(); }, std::chrono::seconds(120)));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_FALSE(states[row].empty());
        EXPECT_EQ(states[row].back(), "Finish");
        for (size_t i = 0; i + 1 < states[row].size(); ++i)
            EXPECT_EQ(states[row][i].back(), '%');  // percentages until the end
    }
    EXPECT_EQ(run->Position(), 100);
    EXPECT_EQ(run->DoneDurations(), run->FileDurations());
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const QJsonObject probe = MediaFixtures::FFprobe(out.Path() + name);
        EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "mp3") << name;
        EXPECT_EQ(probe["streams"].toArray().size(), 1) << name;  // the video was left out
    }
}

TEST_F(ConversionEngineTest, ClosingHalfWayStopsTheTasksAndLeavesNoPartialOutput)
{
    list.Add(SourceFrom(LongClip(), "a.mkv"), ShippedProfile("MP4.xml"));
    list.Add(SourceFrom(LongClip(), "b.mkv"), ShippedProfile("MP4.xml"));
    auto run = MakeEngineRun();
    ASSERT_EQ(run->Rows().size(), 2u);
    bool underWay = false;
    run->SetEvents({[&](int row) { underWay |= row == 0 && run->Rows()[0].State != "0%"; }, nullptr, nullptr});
    run->Start();
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return underWay; }, std::chrono::seconds(120)));
    run.reset();

    // The task under way removed what it had written, the other never
    // started: nothing is left.
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}
