#include "ConvertingFormTestSupport.h"

#include "conversion/MediaEncoderAdapter.h"
#include "support/MadeMedia.h"
#include "util/FileUtils.h"

#include <QJsonArray>

#include <map>
#include <vector>

// The conversion window with the real encoding component: a run to its end,
// pause and resume, and a cancel half-way.
namespace {

namespace fs = std::filesystem;

// A clip made once with the ffmpeg tool and kept in the build tree.
std::string Clip(const std::string& name, const std::vector<std::string>& arguments)
{
    return MadeMedia(fs::path(CONVOY_TEST_DATA_DIR) / "gui-conversion", name, arguments);
}

// Video with sound of the given length, long enough to be caught half-way.
std::string MovieClip(int seconds)
{
    const std::string length = std::to_string(seconds);
    return Clip("movie" + length + ".mkv",
                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + length, "-f", "lavfi", "-i",
                 "sine=duration=" + length, "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libvorbis", "-shortest"});
}

// A film without sound: an audio profile finds nothing to convert in it.
std::string SilentClip()
{
    return Clip("silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

double Seconds(const std::string& file)
{
    return MediaFixtures::FFprobe(file)["format"].toObject()["duration"].toString().toDouble();
}

using TStamp = std::pair<uintmax_t, fs::file_time_type>;

TStamp Stamp(const std::string& file)
{
    return {fs::file_size(file), fs::last_write_time(file)};
}

}  // namespace

class ConvertingFormEngineTest : public ConvertingFormTest {
protected:
    std::unique_ptr<TConvertingForm> MakeEngineForm()
    {
        return std::make_unique<TConvertingForm>(list, &owner, TMediaEncoderAdapter::Create(), Settings());
    }
    static bool Ended(const QWidget& form) { return Button(form, "btnCancel")->text() == "Exit"; }
    // The first file is converting, past its first report.
    static bool UnderWay(const QWidget& form)
    {
        const QString state = State(form, 0);
        return state.endsWith('%') && state != "0%";
    }
};

TEST_F(ConvertingFormEngineTest, ARunOfThreeFilesEndsWithEachFilesState)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile("MP3.xml"));
    list.Add(SourceFrom(SilentClip(), "b.mp4"), ShippedProfile("MP3.xml"));
    list.Add(Source("tone.flac", "c.flac"), ShippedProfile("MP3.xml"));
    auto form = MakeEngineForm();
    ASSERT_EQ(RowCount(*form), 3);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(Ended(*form), 120000);

    EXPECT_EQ(State(*form, 0), "Finish");
    EXPECT_EQ(State(*form, 1), "Error");
    EXPECT_EQ(State(*form, 2), "Finish");
    EXPECT_FALSE(Button(*form, "btnResumePause")->isVisible());
    for (const char* name : {"a.mp3", "c.mp3"}) {
        const QJsonObject probe = MediaFixtures::FFprobe(out.Path() + name);
        EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "mp3") << name;
    }
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "b.mp3"));
    Click(Button(*form, "btnCancel"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(ConvertingFormEngineTest, APausedRunGoesOnToACompleteOutput)
{
    list.Add(SourceFrom(MovieClip(30), "a.mkv"), ShippedProfile("MP4.xml"));
    auto form = MakeEngineForm();
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(UnderWay(*form), 120000);
    QPushButton* pause = Button(*form, "btnResumePause");
    Click(pause);
    ASSERT_EQ(pause->text(), "Resume");
    QTest::qWait(500);
    EXPECT_FALSE(Ended(*form));
    Click(pause);
    EXPECT_EQ(pause->text(), "Pause");
    QTRY_VERIFY_WITH_TIMEOUT(Ended(*form), 120000);

    EXPECT_EQ(State(*form, 0), "Finish");
    EXPECT_EQ(Bar(*form)->value(), Bar(*form)->maximum());
    EXPECT_GT(Seconds(out.Path() + "a.mp4"), 29.5);
}

TEST_F(ConvertingFormEngineTest, CancellingHalfWayStopsTheTasksAndLeavesNoOutput)
{
    const std::string a = SourceFrom(MovieClip(30), "a.mkv");
    const std::string b = SourceFrom(MovieClip(30), "b.mkv");
    const std::map<std::string, TStamp> stamps{{a, Stamp(a)}, {b, Stamp(b)}};
    list.Add(a, ShippedProfile("MP4.xml"));
    list.Add(b, ShippedProfile("MP4.xml"));
    auto form = MakeEngineForm();
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(UnderWay(*form), 120000);
    dialogs->MessageAnswers.push_back(QMessageBox::Yes);
    Click(Button(*form, "btnCancel"));
    EXPECT_FALSE(form->isVisible());
    form.reset();

    // The task under way removed what it had written; the second file was
    // never started. Nothing looks like a result.
    EXPECT_TRUE(fs::is_empty(out.Path()));
    for (const auto& [file, stamp] : stamps)
        EXPECT_EQ(Stamp(file), stamp) << file;
}

TEST_F(ConvertingFormEngineTest, StartConvertOpensTheWindowModallyOverItsOwner)
{
    // Nothing here can be converted, so the run is over at once.
    list.Add(Source("text.txt", "notes.txt"), ShippedProfile("MP3.xml"));
    bool seen = false;
    WhenModalShown([&](QWidget* modal) {
        seen = true;
        EXPECT_NE(qobject_cast<TConvertingForm*>(modal), nullptr);
        EXPECT_EQ(modal->parentWidget(), &owner);
        EXPECT_TRUE(modal->isModal());
        QTRY_COMPARE(Button(*modal, "btnCancel")->text(), QString("Exit"));
        Click(Button(*modal, "btnCancel"));
    });
    TConvertingForm::Execute(list, &owner);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dialogs->Messages.empty());
}
