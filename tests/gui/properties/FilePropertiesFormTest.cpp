/*
 * Checks what the properties form shows for media files and what it reports when a file cannot be
 * probed. Each test starts with a TGuiTestEnvironment, which must outlive the form built after it.
 * Tests of content construct the form directly and read its widgets by object name, while tests of
 * failure go through the static Execute, with a handler waiting for the modal window and fake
 * dialogs collecting the messages. Object names are therefore part of the contract: renaming a
 * widget breaks these lookups.
 */
#include "gui/properties/FilePropertiesForm.h"
#include "probe/CustomAVProbe.h"

#include "FakeUserDialogs.h"
#include "GuiChecks.h"
#include "GuiTestSupport.h"
#include "MediaFixtures.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The name must belong to a QLineEdit somewhere under the form, because the pointer from findChild
// is used without a null check.
QString Field(const QWidget& form, const char* name)
{
    return form.findChild<QLineEdit*>(name)->text();
}

// Geometry is relative to the parent, so both widgets need the same parent. QRect::bottom() is top
// + height - 1, so boxes that just touch still pass: one at y 0 with height 10 has bottom 9, which
// is less than a top of 10.
bool Below(const QWidget* upper, const QWidget* lower)
{
    return upper->geometry().bottom() < lower->geometry().top();
}

}  // namespace

TEST(FilePropertiesForm, ShowsTheFactsOfAnMP3File)
{
    TGuiTestEnvironment environment;
    const std::string file = MediaFixtures::Path("tone.mp3");
    TFilePropertiesForm form(nullptr, file);
    EXPECT_EQ(form.windowTitle(), "File Properties");
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("mmFileName")->toPlainText().toStdString(), file);
    EXPECT_TRUE(Field(form, "edtFileSize").endsWith(" MB"));
    EXPECT_FALSE(Field(form, "edtCreationTime").isEmpty());
    for (const char* video : {"edtVideoCodec", "edtVideoSize", "edtVideoBitrate", "edtFrameRate", "edtAspectRatio"})
        EXPECT_TRUE(Field(form, video).isEmpty()) << video;
    EXPECT_TRUE(Field(form, "edtAudioCodec").startsWith("mp3"));
    EXPECT_EQ(Field(form, "edtAudioBitrate"), "128 kbps");
    EXPECT_EQ(Field(form, "edtSampleRate"), "44100 Hz");
    EXPECT_EQ(Field(form, "edtChannels"), "2");
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();

    // General, Video, Audio from top to bottom, OK at the lower right.
    form.show();
    const auto* general = form.findChild<QGroupBox*>("gbGeneral");
    const auto* video = form.findChild<QGroupBox*>("gbVideo");
    const auto* audio = form.findChild<QGroupBox*>("gbAudio");
    const auto* ok = form.findChild<QPushButton*>("btnOK");
    EXPECT_TRUE(Below(general, video) && Below(video, audio) && Below(audio, ok));
    EXPECT_GT(ok->x(), form.width() / 2);
    EXPECT_EQ(form.width(), 405);
    EXPECT_GE(form.height(), 432);
    EXPECT_TRUE(ControlsWithoutAccessibleName(&form).empty());
    EXPECT_EQ(form.findChild<QWidget*>("edtSampleRate")->accessibleName(), "Sample Rate:");
}

TEST(FilePropertiesForm, AVideoFile)
{
    TGuiTestEnvironment environment;
    TFilePropertiesForm form(nullptr, MediaFixtures::Path("av.mp4"));
    EXPECT_TRUE(Field(form, "edtVideoCodec").startsWith("h264"));
    EXPECT_EQ(Field(form, "edtVideoSize"), "320x240");
    EXPECT_EQ(Field(form, "edtFrameRate"), "25 fps");
    // 320/240 is 4:3, and multiplied by the 4:3 pixel shape it gives 16/9, so the field must show
    // the display ratio and not the ratio of the pixel counts.
    EXPECT_EQ(Field(form, "edtAspectRatio"), "16:9");  // 320x240 pixels of 4:3
    EXPECT_TRUE(Field(form, "edtVideoBitrate").endsWith(" kbps"));
    EXPECT_TRUE(Field(form, "edtAudioCodec").startsWith("aac"));
}

TEST(FilePropertiesForm, AFileThatIsGoneSaysSoAndStillShowsItsName)
{
    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    const std::string gone = environment.Home().Path() + "gone.mp4";
    bool shown = false;
    // The handler has to be registered before Execute, since it is what dismisses the form with
    // OK. A failed ASSERT_NE returns from the lambda only, not from the test.
    WhenModalShown([&](QWidget* modal) {
        auto* form = qobject_cast<TFilePropertiesForm*>(modal);
        ASSERT_NE(form, nullptr);
        // Starts false and turns true only here, so the later check fails both when the handler
        // never ran and when the name was wrong.
        shown = form->findChild<QPlainTextEdit*>("mmFileName")->toPlainText().toStdString() == gone;
        for (const QLineEdit* edit : form->findChildren<QLineEdit*>())
            EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        form->findChild<QPushButton*>("btnOK")->click();
    });
    TFilePropertiesForm::Execute(gone);
    EXPECT_TRUE(shown);
    // ASSERT rather than EXPECT, because the next line indexes the first message.
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text.toStdString(), "The file '" + gone + "' does not exist (any more).");

    // One the probe cannot read names the probe's reason.
    dialogs->Messages.clear();
    const std::string text = MediaFixtures::Path("text.txt");
    WhenModalShown([](QWidget* modal) { modal->close(); });
    TFilePropertiesForm::Execute(text);
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_TRUE(dialogs->Messages[0].Text.startsWith(
        QString::fromStdString("The file '" + text + "' cannot be read as a media file: ")))
        << dialogs->Messages[0].Text.toStdString();
    // The fixed wording around the path is 44 characters long, so exceeding the path length by
    // more than 45 requires a reason of at least two characters.
    EXPECT_GT(dialogs->Messages[0].Text.size(), QString::fromStdString(text).size() + 45);
}

TEST(FilePropertiesForm, MissingMediaLibrariesShowNoDialog)
{
    TGuiTestEnvironment environment;
    const std::string file = MediaFixtures::Path("tone.mp3");
    const MediaFixtures::TMissingMediaLibraries missing;
    EXPECT_THROW(TFilePropertiesForm::Execute(file), EAVProbeError);
    // The exception must leave no modal window behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FilePropertiesForm, IsTranslated)
{
    TGuiTestEnvironment environment;
    environment.UseLanguage("German.lng");
    TFilePropertiesForm form(nullptr, MediaFixtures::Path("tone.mp3"));
    // This only proves that the language file has the entries; the title check below proves that a
    // translation reached the form.
    EXPECT_TRUE(UntranslatedCaptions(&form, ShippedLanguageFile("German.lng")).empty());
    EXPECT_EQ(form.windowTitle(), "Dateieigenschaften");
}
