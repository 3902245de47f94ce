// The window shows while its run opens the files on a worker.

#include "ConvertingFormTestSupport.h"

#include <QLabel>

#include <future>
#include <utility>

namespace {

// Lets the builder go on, at the latest when the test ends: a window waiting
// for a held builder could not close.
struct TBuilderRelease {
    std::promise<void> Promise;
    bool Done = false;
    void operator()()
    {
        if (!std::exchange(Done, true))
            Promise.set_value();
    }
    ~TBuilderRelease() { (*this)(); }
};

}  // namespace

TEST_F(ConvertingFormTest, TheWindowAnswersBeforeItsFilesAreOpenAndTheirLinesComeInInOrder)
{
    const std::string gone = Source("tone.flac", "gone.flac");
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    list.Add(gone, ShippedProfile());
    list.Add(Source("tone.flac", "c.flac"), ShippedProfile());
    std::filesystem::remove(gone);  // since it was added
    std::unique_ptr<TConvertingForm> window;
    TBuilderRelease open;  // goes before the window
    auto encoder = std::make_unique<TFakeEncoder>();
    encoder->BeforeQueueInput = [held = open.Promise.get_future().share()](const std::string&) { held.wait(); };
    fake = encoder.get();
    window = std::make_unique<TConvertingForm>(list, &owner, std::move(encoder), Settings());
    TConvertingForm& form = *window;

    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Building());
    EXPECT_EQ(RowCount(form), 0);
    // The window takes commands meanwhile; the tasks wait for the build.
    Click(Button(form, "btnResumePause"));
    EXPECT_EQ(Button(form, "btnResumePause")->text(), "Resume");
    QCoreApplication::processEvents();
    EXPECT_FALSE(fake->Started);

    open();
    WaitBuilt(form);
    ASSERT_EQ(RowCount(form), 3);
    EXPECT_EQ(Row(form, 0), (QStringList{"a.wav", "00:00:01", "MP3", "Wait"}));
    EXPECT_EQ(Row(form, 1), (QStringList{"gone.flac", "", "MP3", "Error"}));
    EXPECT_EQ(Row(form, 2), (QStringList{"c.flac", "00:00:01", "MP3", "Wait"}));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("lblReason"))->text().startsWith("gone.flac: "));
    QTRY_VERIFY(fake->Started);
    const auto start = std::find(fake->Calls.begin(), fake->Calls.end(), "StartTasks 1");
    ASSERT_NE(start, fake->Calls.end());
    ASSERT_NE(start + 1, fake->Calls.end());
    EXPECT_EQ(*(start + 1), "PauseAll");
}
