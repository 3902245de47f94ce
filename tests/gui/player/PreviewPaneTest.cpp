#include "app/Options.h"
#include "gui/player/PlayerBridge.h"
#include "gui/player/PreviewPane.h"
#include "gui/player/PreviewPanel.h"
#include "gui/player/PreviewTrackBar.h"
#include "player/FFPlayer.h"
#include "util/SyncCall.h"

#include "../../player/PlayerFixtures.h"
#include "GuiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The preview pane playing files, its sound written by SDL's disk driver;
// the test thread is the program's main thread, whose event loop serves the
// player's hand-overs.
class PreviewPaneTest : public ::testing::Test {
protected:
    PreviewPaneTest()
    {
        TSyncCall::RegisterMainThread([] {
            QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
        });
        pane = std::make_unique<TPreviewPane>();
        pane->Arrange(268);
        pane->show();
        EXPECT_TRUE(pane->Player().LoadLibraries("")) << pane->Player().LastErrMsg();
    }
    ~PreviewPaneTest() override
    {
        pane.reset();
        TSyncCall::UnregisterMainThread();
    }

    QAction* Action(const char* name) const { return pane->findChild<QAction*>(name); }
    QString Label() const { return pane->findChild<QLabel*>("lblPreviewPosition")->text(); }
    TPreviewTrackBar* Bar() const { return pane->findChild<TPreviewTrackBar*>("tbPreviewProgress"); }
    TPreviewPanel* Panel() const { return pane->findChild<TPreviewPanel*>("pnlPreview"); }
    // The action the combined Play/Pause/Resume item shows.
    QAction* Shown() const { return pane->findChild<QToolButton*>("itmPreviewPlayPauseResume")->defaultAction(); }
    std::vector<bool> Enabled() const
    {
        std::vector<bool> result;
        for (const char* name : {"actPreviewPlay", "actPreviewPause", "actPreviewResume", "actPreviewStop"})
            result.push_back(Action(name)->isEnabled());
        return result;
    }
    // Serves events until `done`, or fails after a generous bound.
    static bool WaitFor(const std::function<bool()>& done, int seconds = 20)
    {
        return QTest::qWaitFor(done, seconds * 1000);
    }

    // Plays the file as the main window's selected one.
    void Play(const std::string& fileName)
    {
        pane->SetFile(fileName);
        Action("actPreviewPlay")->trigger();
        ASSERT_TRUE(WaitFor([&] { return !Label().isEmpty() && Shown() == Action("actPreviewPause"); }))
            << pane->Player().LastErrMsg();
    }
    // What the sound callback handed to the device.
    std::vector<int16_t> DiskSamples() const
    {
        std::ifstream in(diskFile, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    TGuiTestEnvironment environment;
    const std::string diskFile = environment.Home().Path() + "sound.raw";
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv diskOutput{"SDL_DISKAUDIOFILE", diskFile};
    std::unique_ptr<TPreviewPane> pane;
};

}  // namespace

TEST_F(PreviewPaneTest, ItsButtonsShowTheirPicturesAndItsControlsLieInsideIt)
{
    for (const char* name : {"actPreviewPlay", "actPreviewPause", "actPreviewResume", "actPreviewStop"})
        EXPECT_FALSE(Action(name)->icon().pixmap(24, 24).isNull()) << name;
    for (const QWidget* control : pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(pane->rect().contains(control->geometry())) << control->objectName().toStdString();
}

TEST_F(PreviewPaneTest, ThreeMinutesTwentyCountMillisecondsAndADragWhilePlayingSeeksAndPlaysOn)
{
    EXPECT_FALSE(Action("actPreviewPlay")->isEnabled());
    const std::string file = PlayerFixture(
        "tone-3m20.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=200", "-c:a", "pcm_u8"});
    Play(file);
    EXPECT_EQ(Bar()->maximum(), 200000);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, false, true}));

    // The mouse going down pauses; coming up seeks to the handle's place,
    // in whole seconds, and plays on.
    QTest::mousePress(Bar(), Qt::LeftButton, {}, QPoint(2, Bar()->height() / 2));
    EXPECT_EQ(Shown(), Action("actPreviewResume"));
    EXPECT_TRUE(pane->Player().Paused());
    Bar()->setSliderPosition(100000);
    QTest::mouseRelease(Bar(), Qt::LeftButton, {}, QPoint(2, Bar()->height() / 2));
    EXPECT_EQ(Shown(), Action("actPreviewPause"));
    EXPECT_FALSE(pane->Player().Paused());
    ASSERT_TRUE(WaitFor([&] { return Label() == "00:01:40 / 00:03:20"; })) << Label().toStdString();
    EXPECT_GE(Bar()->value(), 100000);
    EXPECT_LT(Bar()->value(), 101000);
}

TEST_F(PreviewPaneTest, AFileOfUnknownLengthHasNoBarButItsPositionIsShown)
{
    // FLAC written as a stream: no length in its header, none to estimate.
    Play(PlayerFixture("streamed.flac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1.5", "-f",
                                         "flac", "-seekable", "0"}));
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_TRUE(Label().endsWith(" / 00:00:00")) << Label().toStdString();
    // The bar cannot be dragged; the playback goes on.
    QTest::mouseClick(Bar(), Qt::LeftButton, {}, QPoint(Bar()->width() / 2, Bar()->height() / 2));
    EXPECT_EQ(Shown(), Action("actPreviewPause"));
    ASSERT_TRUE(WaitFor([&] { return Label() == "00:00:01 / 00:00:00"; })) << Label().toStdString();
    // Its end is not known to be the end: no rewind.
    QTest::qWait(1000);
    EXPECT_EQ(Shown(), Action("actPreviewPause"));
}

TEST_F(PreviewPaneTest, ADragWhilePausedStaysPausedAndTheRightEndSeeksToTheLastWholeSecond)
{
    // 2.5 s: a soft tone to 2 s, then a loud one.
    const std::string file = PlayerFixture(
        "soft-then-loud.wav", {"-f", "lavfi", "-i", "aevalsrc=exprs=if(lt(t\\,2)\\,0.05\\,0.5)*sin(2*PI*440*t):s=32000:d=2.5",
                               "-c:a", "pcm_s16le"});
    Play(file);
    EXPECT_EQ(Bar()->maximum(), 2500);
    Action("actPreviewPause")->trigger();
    EXPECT_EQ(Shown(), Action("actPreviewResume"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, true}));

    // A click at the right end of the groove: the handle goes there, the
    // preview stays paused.
    QTest::mouseClick(Bar(), Qt::LeftButton, {}, QPoint(Bar()->width() - 2, Bar()->height() / 2));
    EXPECT_EQ(Bar()->value(), 2500);
    EXPECT_EQ(Shown(), Action("actPreviewResume"));
    EXPECT_TRUE(pane->Player().Paused());

    // Played on from there, it reaches the end, which rewinds and pauses.
    Action("actPreviewResume")->trigger();
    EXPECT_EQ(Shown(), Action("actPreviewPause"));
    ASSERT_TRUE(WaitFor([&] { return Shown() == Action("actPreviewResume"); }));
    Action("actPreviewStop")->trigger();

    // The sound: little of the soft tone, then the whole loud half second
    // from 2 s (a seek to the duration itself would have played none of it).
    const std::vector<int16_t> samples = DiskSamples();
    size_t firstLoud = samples.size();
    size_t lastLoud = 0;
    size_t softBefore = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int level = std::abs(static_cast<int>(samples[i]));
        if (level > 8000) {
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        } else if (level > 100 && firstLoud == samples.size()) {
            ++softBefore;
        }
    }
    ASSERT_LT(firstLoud, samples.size());
    EXPECT_NEAR(static_cast<double>(lastLoud - firstLoud) / 32000, 0.5, 0.02);
    EXPECT_LT(softBefore, 32000u) << "the soft part played on instead of the seek";
}

TEST_F(PreviewPaneTest, TheEndRewindsAndWaitsAndPlayAgainStartsFromTheBeginning)
{
    Play(ToneWav());
    EXPECT_EQ(Bar()->maximum(), 1000);
    ASSERT_TRUE(WaitFor([&] { return Shown() == Action("actPreviewResume"); }));
    EXPECT_TRUE(pane->Player().Paused());
    EXPECT_EQ(Action("actPreviewResume")->text(), "Play");
    // The bar and the label show where it waits.
    EXPECT_EQ(Label(), "00:00:00 / 00:00:01");
    EXPECT_EQ(Bar()->value(), 0);

    Action("actPreviewResume")->trigger();
    EXPECT_EQ(Shown(), Action("actPreviewPause"));
    ASSERT_TRUE(WaitFor([&] { return Bar()->value() < 500; }));
    ASSERT_TRUE(WaitFor([&] { return Shown() == Action("actPreviewResume"); }));
}

// A file with nothing that decodes ends once, and waits at its start
// showing Play; Play tries it again.
TEST_F(PreviewPaneTest, AFileWithNothingToPlayEndsOnceAndWaitsShowingPlay)
{
    int ends = 0;
    QObject::connect(&pane->PlayerEvents(), &TPlayerBridge::State, [&](TPlayState state) { ends += state == psEnd; });
    pane->SetFile(DamagedFlac());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Action(attempt == 1 ? "actPreviewPlay" : "actPreviewResume")->trigger();
        ASSERT_TRUE(WaitFor([&] { return ends == attempt && Shown() == Action("actPreviewResume"); }));
        QTest::qWait(300);
        EXPECT_EQ(ends, attempt);
        EXPECT_TRUE(pane->Player().Paused());
        EXPECT_EQ(Label(), "00:00:00 / 00:00:03");
        EXPECT_EQ(Bar()->value(), 0);
    }
}

TEST_F(PreviewPaneTest, MuteIsStoredAtOnceAndTakenAtTheNextStart)
{
    auto* mute = pane->findChild<QCheckBox*>("cbMute");
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(pane->Player().Mute());
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_TRUE(pane->Player().Mute());
    EXPECT_TRUE(TOptions::Instance().PreviewMute());

    pane = std::make_unique<TPreviewPane>();
    mute = pane->findChild<QCheckBox*>("cbMute");
    EXPECT_TRUE(mute->isChecked());
    EXPECT_TRUE(pane->Player().Mute());
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_FALSE(pane->Player().Mute());
    EXPECT_FALSE(TOptions::Instance().PreviewMute());
}

TEST_F(PreviewPaneTest, StopClearsThePictureTheLabelAndTheBarAndThePaneGoesWhilePlaying)
{
    const auto blackOnly = [&] {
        const QImage shot = Panel()->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) != QColor(Qt::black))
                    return false;
        return true;
    };
    Play(SmallMp4());
    // A 4:3 picture fills the 4:3 panel.
    ASSERT_TRUE(WaitFor([&] { return Panel()->Picture() != nullptr; }));
    const TDisplayImage& picture = *Panel()->Picture();
    EXPECT_EQ(QSize(picture.AreaWidth, picture.AreaHeight), Panel()->size());
    EXPECT_EQ(QSize(picture.Width, picture.Height), Panel()->size());
    EXPECT_FALSE(blackOnly());

    Action("actPreviewStop")->trigger();
    EXPECT_EQ(Panel()->Picture(), nullptr);
    EXPECT_TRUE(blackOnly());
    EXPECT_TRUE(Label().isEmpty());
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(Shown(), Action("actPreviewPlay"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false}));
    pane->SetFile(std::nullopt);
    EXPECT_FALSE(Action("actPreviewPlay")->isEnabled());

    // The player stops before the panel it draws into goes.
    Play(SmallMp4());
    pane.reset();
}
