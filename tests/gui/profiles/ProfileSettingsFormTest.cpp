/*
 * Opens the profile settings dialog on a small library of profile files and checks what a user's
 * actions do to the controls, the profile objects, the files and the library. Run opens the
 * dialog, lets a lambda work on it through a TDialogDriver and returns what Execute reported.
 * Answers to name questions and message boxes are queued before Run and what was asked is examined
 * after it. OK changes the picked profile in memory, while Save, Save As, Rename and Delete act on
 * files at once, so those tests read the file again with Reload.
 */
#include "gui/profiles/ProfileSettingsForm.h"
#include "gui/common/ElidingComboBox.h"
#include "appdirs/AppFolders.h"
#include "profiles/ProfileList.h"
#include "serializer/XmlSerializer.h"
#include "util/FileUtils.h"

#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"
#include "ProfileDialogTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// A profile as its file gives it.
std::unique_ptr<TProfile> ProfileOf(const std::string& attributes)
{
    // The attributes are wrapped into one TProfile element here, so the constants below hold
    // attributes only.
    auto profile = std::make_unique<TProfile>();
    TXmlSerializer::LoadFromString(*profile, "<TProfile " + attributes + "/>");
    return profile;
}

// A video profile with a TV standard, as a VCD profile has one.
const char* const VcdProfile =
    R"(Name="MPEG-1 VCD" SName="VCD" Format="vcd" FileExt="mpg" NormType="PAL" NormTypeCandidates="auto,PAL,NTSC" )"
    R"(VideoCodec="mpeg1video" VideoCodecCandidates="mpeg1video" FrameSize="auto" )"
    R"(FrameSizeCandidates="auto,352x288,352x240" VideoBitrate="1150" VideoBitrateCandidates="1150" )"
    R"(FrameRate="auto" FrameRateCandidates="auto,25,29.97" FrameAspectRatio="auto" )"
    R"(FrameAspectRatioCandidates="auto,4:3" AudioCodec="mp2" AudioCodecCandidates="mp2" AudioBitrate="224" )"
    R"(AudioBitrateCandidates="224" AudioSampleRate="44100" AudioSampleRateCandidates="44100" )"
    R"(AudioChannels="2" AudioChannelsCandidates="2")";

// A video profile without a standard row (its standard offers no choice),
// with values as a hand-edited file may hold them: one not among the
// candidates, one in other case, candidates unsorted and repeated.
const char* const AviProfile =
    R"(Name="AVI" FileExt="avi" NormType="ntsc" VideoCodec="mpeg4" VideoCodecCandidates="mpeg4,MPEG4,msmpeg4" )"
    R"(FrameSize="720x480" FrameSizeCandidates="640x480,320x240" VideoBitrate="1000" )"
    R"(VideoBitrateCandidates="1000,800,1000" FrameRate="25" FrameRateCandidates="25,30" FrameAspectRatio="4:3" )"
    R"(FrameAspectRatioCandidates="4:3,16:9" AudioCodec="MP3" AudioCodecCandidates="mp2,mp3" AudioBitrate="128" )"
    R"(AudioBitrateCandidates="128,192" AudioSampleRate="44100" AudioSampleRateCandidates="44100,48000" )"
    R"(AudioChannels="2" AudioChannelsCandidates="1,2")";

// It names no video setting at all, which is what makes the dialog treat it as sound only. The
// single codec leaves nothing to choose, while the bit rate 192 sits in the middle of its list, so
// a box that just took the first item would be noticed.
const char* const Mp3Profile =
    R"(Name="MP3" FileExt="mp3" AudioCodec="mp3" AudioCodecCandidates="mp3" AudioBitrate="192" )"
    R"(AudioBitrateCandidates="128,192,256" AudioSampleRate="44100" AudioSampleRateCandidates="44100,48000" )"
    R"(AudioChannels="2" AudioChannelsCandidates="1,2")";

// Loads into a new object, so a check on it sees what was written to disk and not what the library
// or the dialog holds in memory.
std::unique_ptr<TProfile> Reload(const std::string& file)
{
    auto p = std::make_unique<TProfile>();
    p->LoadFromFile(file);
    return p;
}

// The standard box is left out: for a profile without a standard row it is hidden, while these
// five stay in view and are disabled.
const char* const VideoCombos[] = {"cbVideoCodec", "cbVideoSize", "cbVideoBitrate", "cbFrameRate", "cbAspectRatio"};

// What Execute gave back. Result can be true after a click on Cancel, when Save As, Rename or
// Delete had already changed the library. Profile is the reference argument after the call, which
// may be another profile than the one the dialog was opened on.
struct TOutcome {
    bool Result;
    TProfile* Profile;
    bool LibraryChanged;
};

// A library of three system profiles (VCD, AVI, MP3) written into a folder
// of their own; user profiles go to the test home's user profile folder.
class ProfileSettingsForm : public testing::Test {
protected:
    void SetUp() override
    {
        // Added in this order, but the dialog's box lists them by name: AVI, MP3, MPEG-1 VCD.
        // Tests that expect the first profile shown therefore expect AVI.
        vcd = AddSystemProfile(VcdProfile, "VCD.xml");
        avi = AddSystemProfile(AviProfile, "AVI.xml");
        mp3 = AddSystemProfile(Mp3Profile, "MP3.xml");
    }

    TProfile* AddSystemProfile(const char* attributes, const std::string& file)
    {
        // The library takes ownership of the object, and the pointer returned is the one the tests
        // compare with. It holds as long as the profile stays in the library.
        std::unique_ptr<TProfile> profile = ProfileOf(attributes);
        profile->SaveToFile(system.Path() + file);
        return library.Add(std::move(profile));
    }

    // A user profile "Mine" made from the VCD profile: UserProfiles/VCD.xml.
    TProfile* AddMine() { return library.SaveAsUserProfile(*vcd, "Mine", nullptr); }

    // Opens the dialog on `profile`; `user` acts while it is open and
    // should close it (a dialog left open is cancelled).
    TOutcome Run(TProfile* profile, const std::function<void(const TDialogDriver&)>& user)
    {
        // Registered before Execute, which blocks until the dialog closes.
        WhenModalShown([&](QWidget* modal) {
            user(TDialogDriver(modal));
            // An ASSERT that fails inside `user` leaves only that lambda. Closing the dialog here
            // lets the test go on to its end in that case too, instead of waiting in Execute.
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->reject();
        });
        bool changed = true;  // Execute sets it in every case
        // `profile` is this function's own copy of the pointer and is passed by reference, so the
        // caller's variable stays as it was and the dialog's choice comes back in the outcome.
        const bool result = TProfileSettingsForm::Execute(library, profile, nullptr, changed);
        return {result, profile, changed};
    }

    // Members are built in this order and destroyed in reverse, so the environment with its home
    // is there before the library and outlives it.
    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    // Stands in for the name dialog during the whole test. A test that wants the real dialog takes
    // it out again with an empty input function.
    TScopedNameAnswers names;
    TempFolder system;
    TProfileList library;
    // These three point into the library and do not own their profiles.
    TProfile* vcd = nullptr;
    TProfile* avi = nullptr;
    TProfile* mp3 = nullptr;
};

}  // namespace

TEST_F(ProfileSettingsForm, ControlsCaptionsAndPlaces)
{
    Run(vcd, [&](const TDialogDriver& d) {
        QWidget* form = d.Dialog();
        EXPECT_EQ(form->objectName(), "ProfileSettingsForm");
        EXPECT_EQ(form->windowTitle(), "Profile");
        EXPECT_EQ(form->width(), 388);

        const std::map<std::string, QString> captions = {
            {"gbVideo", "Video"},
            {"lblVideoCodec", "Video Codec:"},
            {"lblVideoSize", "Video Size:"},
            {"lblVideoBitrate", "Bit Rate (kbps):"},
            {"lblFrameRate", "Frame Rate (fps):"},
            {"lblAspectRatio", "Aspect Ratio:"},
            {"lblNormType", "Standard:"},
            {"gbAudio", "Audio"},
            {"lblAudioCodec", "Audio Codec:"},
            {"lblAudioBitrate", "Bit Rate (kbps):"},
            {"lblSampleRate", "Sample Rate (Hz):"},
            {"lblChannels", "Channels:"},
            {"cbDisableAudio", "Disable Audio"},
            {"cbNormalizeLoudness", "Normalize loudness"},
            {"btnOK", "OK"},
            {"btnCancel", "Cancel"},
            {"actSave", "Save"},
            {"actSaveAs", "Save As..."},
            {"actRename", "Rename..."},
            {"actDelete", "Delete"},
        };
        // Each name is tried as a label, a group box, a button and at last an action. The lookup
        // also goes by type, so a name of another kind gives null and falls through. A missing
        // control leaves the text empty, which fails because no expected caption is empty.
        for (const auto& [name, caption] : captions) {
            QString text;
            if (auto* label = d.Find<QLabel>(name.c_str()))
                text = label->text();
            else if (auto* group = d.Find<QGroupBox>(name.c_str()))
                text = group->title();
            else if (auto* button = d.Find<QAbstractButton>(name.c_str()))
                text = button->text();
            else if (QAction* action = d.Action(name.c_str()))
                text = action->text();
            EXPECT_EQ(text, caption) << name;
        }

        // Every control can be found by its name and by what it says.
        EXPECT_EQ(d.Control("cbVideoSize")->accessibleName(), "Video Size:");
        EXPECT_EQ(d.Control("cbChannels")->accessibleName(), "Channels:");
        // The button is announced with the command it runs at the moment, which for a system
        // profile is Save As.
        EXPECT_EQ(d.Control("btnAction")->accessibleName(), "Save As...");
        EXPECT_EQ(d.Control("cbDisableAudio")->accessibleName(), "Disable Audio");
        EXPECT_EQ(d.Control("gbAudio")->accessibleName(), "Audio");
        EXPECT_FALSE(d.Control("cbProfile")->accessibleName().isEmpty());

        EXPECT_EQ(d.Control("cbProfile")->geometry().topLeft(), QPoint(20, 12));
        EXPECT_EQ(d.Control("cbProfile")->width(), 257);
        // The button covers x 280 to 368, which is also where the group boxes end: 20 + 349 - 1 =
        // 368.
        EXPECT_EQ(d.Control("btnAction")->geometry(), QRect(280, 10, 89, 25));
        EXPECT_EQ(d.Control("gbVideo")->geometry().topLeft(), QPoint(20, 44));
        EXPECT_EQ(d.Control("gbVideo")->width(), 349);
        EXPECT_EQ(d.Control("gbAudio")->size(), QSize(349, 188));
        const char* const audioRows[][2] = {{"lblAudioCodec", "cbAudioCodec"},
                                            {"lblAudioBitrate", "cbAudioBitrate"},
                                            {"lblSampleRate", "cbSampleRate"},
                                            {"lblChannels", "cbChannels"}};
        // Rows are 28 apart and a box sits 4 above its label's top. For row 2 that gives 20 + 56 =
        // 76 for the label and 16 + 56 = 72 for the box.
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(d.Control(audioRows[row][0])->pos(), QPoint(20, 20 + 28 * row));
            EXPECT_EQ(d.Control(audioRows[row][1])->pos(), QPoint(136, 16 + 28 * row));
            EXPECT_EQ(d.Control(audioRows[row][1])->width(), 169);
        }
        EXPECT_GT(d.Control("cbDisableAudio")->y(), d.Control("cbChannels")->geometry().bottom());
        EXPECT_EQ(d.Control("cbNormalizeLoudness")->y() - d.Control("cbDisableAudio")->y(), 28);
        EXPECT_EQ(d.Control("btnOK")->width(), 89);
        EXPECT_TRUE(d.Find<QPushButton>("btnOK")->isDefault());
    });
}

TEST_F(ProfileSettingsForm, StandardRowAndLayoutFollowTheProfile)
{
    // The heights follow from each other. With the standard row: Video starts at 44 and is 188
    // high, so Audio starts at 44 + 188 + 8 = 240; Audio is 188 high, so the buttons are at 240 +
    // 188 + 20 = 448; with 25 for a button and 20 below it the window is 493 high. Without the row
    // everything from Audio on moves up by 28. VCD comes a second time to show that the row
    // returns after having been hidden.
    struct TCase {
        const char* Profile;
        bool StandardShown;
        int VideoHeight, AudioTop, OkTop, ClientHeight;
    };
    // Video ends one row below its last box plus 4; Audio 8 below it; the
    // buttons 20 below Audio; the window 20 below the buttons.
    const TCase cases[] = {
        {"MPEG-1 VCD (.mpg)", true, 188, 240, 448, 493},
        {"AVI (.avi)", false, 160, 212, 420, 465},
        {"MP3 (.mp3)", false, 160, 212, 420, 465},
        {"MPEG-1 VCD (.mpg)", true, 188, 240, 448, 493},
    };
    Run(vcd, [&](const TDialogDriver& d) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Profile);
            // The dialog opens on the first case's profile, so that one is checked as opened and
            // the others after a change of profile.
            if (d.Combo("cbProfile")->currentText() != c.Profile)
                d.Pick("cbProfile", c.Profile);
            // isHidden asks whether the control itself was hidden, whatever the state of the
            // window around it.
            EXPECT_EQ(!d.Control("lblNormType")->isHidden(), c.StandardShown);
            EXPECT_EQ(!d.Control("cbNormType")->isHidden(), c.StandardShown);
            if (c.StandardShown) {
                EXPECT_EQ(d.Control("lblNormType")->pos(), QPoint(20, 160));
                EXPECT_EQ(d.Control("cbNormType")->pos(), QPoint(136, 156));
                EXPECT_EQ(d.Items("cbNormType"), QStringList({"auto", "PAL", "NTSC"}));
                EXPECT_EQ(d.Combo("cbNormType")->currentText(), "PAL");
            }
            EXPECT_EQ(d.Control("gbVideo")->height(), c.VideoHeight);
            EXPECT_EQ(d.Control("gbAudio")->y(), c.AudioTop);
            EXPECT_EQ(d.Control("btnOK")->pos(), QPoint(176, c.OkTop));
            EXPECT_EQ(d.Control("btnCancel")->pos(), QPoint(280, c.OkTop));
            EXPECT_EQ(d.Dialog()->height(), c.ClientHeight);
        }
    });
}

TEST_F(ProfileSettingsForm, CommandsOfSystemAndUserProfiles)
{
    // A system profile can only be saved under a new name, while a user profile allows all four
    // commands. The lambda below does not close the dialog; Run does that.
    TProfile* mine = AddMine();
    for (TProfile* profile : {vcd, mine}) {
        const bool user = profile == mine;
        Run(profile, [&](const TDialogDriver& d) {
            SCOPED_TRACE(profile->Name());
            EXPECT_TRUE(d.Action("actSaveAs")->isEnabled());
            for (const char* action : {"actSave", "actRename", "actDelete"})
                EXPECT_EQ(d.Action(action)->isEnabled(), user) << action;
            auto* button = d.Find<QToolButton>("btnAction");
            ASSERT_NE(button, nullptr);
            // The button follows the profile: its main command is Save where saving in place is
            // allowed, and Save As otherwise.
            EXPECT_EQ(button->defaultAction(), d.Action(user ? "actSave" : "actSaveAs"));
            EXPECT_EQ(button->text(), user ? "Save" : "Save As...");
            EXPECT_EQ(button->accessibleName(), button->text());
            ASSERT_NE(button->menu(), nullptr);
            EXPECT_EQ(button->menu()->objectName(), "pmActions");
            // The menu holds the very actions that the tests look up by name, so enabling or
            // disabling one shows in the menu as well.
            EXPECT_EQ(button->menu()->actions(), QList<QAction*>({d.Action("actSave"), d.Action("actSaveAs"),
                                                                  d.Action("actRename"), d.Action("actDelete")}));
        });
    }
}

TEST_F(ProfileSettingsForm, AudioOnlyProfileHasNoVideoToChoose)
{
    Run(mp3, [&](const TDialogDriver& d) {
        EXPECT_FALSE(d.Control("gbVideo")->isEnabled());
        EXPECT_FALSE(d.Control("lblVideoCodec")->isEnabled());
        for (const char* name : VideoCombos) {
            // One empty item, not an empty list: the boxes stay in place and show nothing.
            EXPECT_EQ(d.Items(name), QStringList({""})) << name;
            EXPECT_FALSE(d.Control(name)->isEnabled()) << name;
        }
        EXPECT_TRUE(d.Control("lblNormType")->isHidden());
        EXPECT_TRUE(d.Control("gbAudio")->isEnabled());
        EXPECT_EQ(d.Items("cbAudioBitrate"), QStringList({"128", "192", "256"}));
        EXPECT_EQ(d.Combo("cbAudioBitrate")->currentText(), "192");
        EXPECT_TRUE(d.Control("cbAudioBitrate")->isEnabled());
        EXPECT_FALSE(d.Control("cbAudioCodec")->isEnabled());  // one codec only
    });
}

TEST_F(ProfileSettingsForm, SoundCanBeLeftOutOnlyWhereThereIsVideo)
{
    // An audio-only profile that had its sound switched off in memory.
    mp3->SetDisableAudio(true);
    // The dialog starts on a profile with video, where the box works, and then changes to one
    // without, where ticking it would leave nothing to convert.
    const TOutcome outcome = Run(avi, [&](const TDialogDriver& d) {
        auto* disable = d.Find<QCheckBox>("cbDisableAudio");
        EXPECT_TRUE(disable->isEnabled());
        disable->click();
        EXPECT_TRUE(disable->isChecked());
        d.Pick("cbProfile", "MP3 (.mp3)");
        EXPECT_FALSE(disable->isEnabled());
        EXPECT_FALSE(disable->isChecked());
        disable->click();  // no effect on a disabled box
        EXPECT_FALSE(disable->isChecked());
        d.Click("btnOK");
    });
    EXPECT_EQ(outcome.Profile, mp3);
    // OK wrote the cleared box back, which undoes the flag set at the start of the test.
    EXPECT_FALSE(mp3->DisableAudio());
    // The tick made while AVI was shown went with the change of profile, as OK applies to the
    // profile shown at the end.
    EXPECT_FALSE(avi->DisableAudio());
}

TEST_F(ProfileSettingsForm, ALongProfileNameIsCutInItsMiddleAndShownWholeOnRequest)
{
    // The run of 60 letters makes the name wider than the box. The distinct words at both ends
    // show that the cut is in the middle and that the end, with the file extension, can still be
    // read.
    const std::string longName = "Archive copy for the living-room television, " + std::string(60, 'x') + " end";
    TProfile* long_ = library.SaveAsUserProfile(*vcd, longName, nullptr);
    const QString whole = QString::fromStdString(long_->DisplayName());
    Run(long_, [&](const TDialogDriver& d) {
        auto* box = d.Find<TElidingComboBox>("cbProfile");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), whole);
        // currentText keeps the whole name; ShownText is the shortened form that gets drawn.
        // 0x2026 is the ellipsis character.
        const QString shown = box->ShownText();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("Archive")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("end (.mpg)")) << shown.toStdString();
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->width());
        // Screen readers get the whole name.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Value), whole);
        // The tool tip shows it whole, and the list is wide enough for it.
        const auto tipAt = [&] {
            // hideText may leave the old tip up for a moment. Without the wait below, a tip from
            // an earlier call could be taken for the answer to this one.
            QToolTip::hideText();
            QElapsedTimer guard;  // against a hang only
            guard.start();
            while (QToolTip::isVisible() && guard.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            // The help event is sent straight to the box, so the test depends neither on the mouse
            // pointer nor on the delay before a tip appears.
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(box, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        EXPECT_EQ(tipAt(), whole);
        EXPECT_GE(box->view()->minimumWidth(), box->view()->sizeHintForColumn(0));
        // A name that fits is shown as it is, with no tip.
        d.Pick("cbProfile", "AVI (.avi)");
        EXPECT_EQ(box->ShownText(), "AVI (.avi)");
        EXPECT_EQ(tipAt(), QString());
    });
}

TEST_F(ProfileSettingsForm, CandidatesAndSelectedValues)
{
    Run(avi, [&](const TDialogDriver& d) {
        // Selected is the index where the profile's value is found among the items, compared
        // without case. The video size 720x480 is not a candidate, so the two candidates become
        // three items with the value itself at index 0.
        struct TCase {
            const char* Combo;
            QStringList Items;
            int Selected;
        };
        const TCase cases[] = {
            {"cbVideoCodec", {"mpeg4", "MPEG4", "msmpeg4"}, 0},     // first equal item
            {"cbVideoSize", {"720x480", "640x480", "320x240"}, 0},  // not offered: put first
            {"cbVideoBitrate", {"1000", "800", "1000"}, 0},         // as listed, repeats kept
            {"cbAudioCodec", {"mp2", "mp3"}, 1},                    // "MP3" found without case
            {"cbChannels", {"1", "2"}, 1},
        };
        for (const TCase& c : cases) {
            QComboBox* box = d.Combo(c.Combo);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(d.Items(c.Combo), c.Items) << c.Combo;
            EXPECT_EQ(box->currentIndex(), c.Selected) << c.Combo;
            // The list opens in full height, with no scrolling.
            EXPECT_EQ(box->maxVisibleItems(), box->count()) << c.Combo;
            EXPECT_TRUE(box->isEnabled()) << c.Combo;
        }
        EXPECT_TRUE(d.Control("gbVideo")->isEnabled());

        // A single candidate equal to the value leaves nothing to choose.
        d.Pick("cbProfile", "MPEG-1 VCD (.mpg)");
        EXPECT_EQ(d.Items("cbVideoCodec"), QStringList({"mpeg1video"}));
        EXPECT_FALSE(d.Control("cbVideoCodec")->isEnabled());
        // The same profile offers three frame rates, so boxes are disabled one by one and not for
        // the whole profile.
        EXPECT_TRUE(d.Control("cbFrameRate")->isEnabled());
    });
}

TEST_F(ProfileSettingsForm, OkAppliesToThePickedProfileInMemoryOnly)
{
    // Kept for comparison at the end, to show that OK leaves the file alone.
    const std::string aviFile = TempFolder::Read(avi->FilePath());
    const TOutcome outcome = Run(vcd, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "25");
        d.Pick("cbProfile", "MPEG-1 VCD (.mpg)");  // the one shown: the choice stays
        EXPECT_EQ(d.Combo("cbFrameRate")->currentText(), "25");
        // A choice that the user abandons by going to another profile; the checks on the VCD
        // profile below show that it left no trace.
        d.Pick("cbNormType", "NTSC");  // dropped with the profile change
        d.Pick("cbProfile", "AVI (.avi)");
        d.Pick("cbAudioBitrate", "192");
        d.Pick("cbVideoSize", "320x240");
        d.Find<QCheckBox>("cbDisableAudio")->setChecked(true);
        d.Click("btnOK");
    });
    EXPECT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Profile, avi);
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(avi->AudioBitrate(), "192");
    EXPECT_EQ(avi->FrameSize(), "320x240");
    // Not touched in the dialog, so it keeps the value it had.
    EXPECT_EQ(avi->VideoBitrate(), "1000");
    EXPECT_TRUE(avi->DisableAudio());
    // The standard row was hidden for this profile: its standard stays.
    EXPECT_EQ(avi->NormType(), "ntsc");
    EXPECT_EQ(vcd->NormType(), "PAL");
    EXPECT_EQ(vcd->FrameRate(), "auto");
    EXPECT_EQ(TempFolder::Read(avi->FilePath()), aviFile);
    // Going to another profile with unsaved choices asks no question and shows no warning.
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(ProfileSettingsForm, EveryBoxWritesItsOwnSetting)
{
    // One row for each box: the item to pick and the setting that must then hold it. Every picked
    // value differs from the one the profile starts with, so a box that wrote nothing is noticed.
    struct TCase {
        TProfile* Profile;
        const char* Box;
        const char* Picked;
        std::function<std::string(const TProfile&)> Setting;
    };
    const TCase cases[] = {
        {avi, "cbVideoCodec", "msmpeg4", &TProfile::VideoCodec},
        {avi, "cbVideoSize", "640x480", [](const TProfile& p) { return p.FrameSize(); }},
        {avi, "cbVideoBitrate", "800", [](const TProfile& p) { return p.VideoBitrate(); }},
        {avi, "cbFrameRate", "30", [](const TProfile& p) { return p.FrameRate(); }},
        {avi, "cbAspectRatio", "16:9", [](const TProfile& p) { return p.FrameAspectRatio(); }},
        {avi, "cbAudioCodec", "mp2", &TProfile::AudioCodec},
        {avi, "cbAudioBitrate", "192", [](const TProfile& p) { return p.AudioBitrate(); }},
        {avi, "cbSampleRate", "48000", [](const TProfile& p) { return p.AudioSampleRate(); }},
        {avi, "cbChannels", "1", [](const TProfile& p) { return p.AudioChannels(); }},
        {vcd, "cbNormType", "NTSC", [](const TProfile& p) { return p.NormType(); }},
    };
    // All of a profile's boxes are picked in one visit and accepted together, so a box that wrote
    // into another one's setting would spoil that row. The standard needs the VCD profile, since
    // the row is hidden for AVI.
    for (TProfile* profile : {avi, vcd}) {
        Run(profile, [&](const TDialogDriver& d) {
            for (const TCase& c : cases) {
                if (c.Profile == profile)
                    d.Pick(c.Box, c.Picked);
            }
            d.Click("btnOK");
        });
    }
    for (const TCase& c : cases)
        EXPECT_EQ(c.Setting(*c.Profile), c.Picked) << c.Box;
}

TEST_F(ProfileSettingsForm, CancelKeepsEverything)
{
    // With nothing saved and nothing accepted, the caller gets back the profile it gave.
    TProfile* given = vcd;
    const TOutcome outcome = Run(given, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "25");
        d.Click("btnCancel");
    });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ(outcome.Profile, given);
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(vcd->FrameRate(), "auto");
}

TEST_F(ProfileSettingsForm, SaveThenCancelWritesButAnswersFalse)
{
    TProfile* mine = AddMine();
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "25");
        d.Pick("cbNormType", "NTSC");
        // Save stores the picked values in the profile object and in its file at once, so the
        // Cancel that follows cannot take them back.
        d.Find<QToolButton>("btnAction")->click();  // its own command: Save
        d.Click("btnCancel");
    });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ(outcome.Profile, mine);
    // Saving in place neither adds, removes nor renames a profile, so the library does not count
    // as changed, and the result stays that of Cancel.
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(mine->FrameRate(), "25");
    EXPECT_EQ(mine->NormType(), "NTSC");
    const auto saved = Reload(mine->FilePath());
    EXPECT_EQ(saved->FrameRate(), "25");
    EXPECT_EQ(saved->NormType(), "NTSC");
    EXPECT_EQ(saved->Name(), "Mine");
}

TEST_F(ProfileSettingsForm, SaveAsThenCancelAnswersTheNewProfile)
{
    AddMine();  // the user folder already holds VCD.xml
    // The library now holds four profiles, so the one created below is found at index 4.
    const int before = library.Count();
    // The first question is cancelled, which must leave the library as it is; the second gets a
    // name.
    names.Answers = {std::nullopt, "My VCD"};
    const TOutcome outcome = Run(vcd, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "29.97");
        d.Run("actSaveAs");  // cancelled
        EXPECT_EQ(library.Count(), before);
        d.Find<QToolButton>("btnAction")->click();
        // The dialog moves on to the new profile. As that is a user profile, Delete becomes
        // available and the button changes to Save, while the frame rate picked before stays in
        // its box.
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "My VCD (.mpg)");
        EXPECT_TRUE(d.Action("actDelete")->isEnabled());
        EXPECT_EQ(d.Find<QToolButton>("btnAction")->defaultAction(), d.Action("actSave"));
        EXPECT_EQ(d.Combo("cbFrameRate")->currentText(), "29.97");
        d.Click("btnCancel");
    });
    ASSERT_EQ(names.Questions.size(), 2u);
    EXPECT_EQ(names.Questions[1].Caption, "Save Profile As");
    // The name question starts with the name of the profile that is being copied.
    EXPECT_EQ(names.Questions[1].Name, "MPEG-1 VCD");

    // True although Cancel was clicked: the new profile exists by then and the caller is handed
    // it.
    EXPECT_TRUE(outcome.Result);
    EXPECT_TRUE(outcome.LibraryChanged);
    ASSERT_EQ(library.Count(), before + 1);
    TProfile* created = library.Items(before);
    EXPECT_EQ(outcome.Profile, created);
    EXPECT_EQ(created->Name(), "My VCD");
    // The new profile remembers the system profile it was made from. Delete uses this name to find
    // what to show next.
    EXPECT_EQ(created->SysProfileName(), "MPEG-1 VCD");
    // The file takes its name from the source's VCD.xml; as that is taken in the user folder, a
    // number is added.
    EXPECT_EQ(created->FilePath(), TAppInfo::UserProfilesFolder() + "VCD[1].xml");
    EXPECT_EQ(Reload(created->FilePath())->FrameRate(), "29.97");
    EXPECT_EQ(vcd->FrameRate(), "auto");  // the profile it came from is untouched
}

TEST_F(ProfileSettingsForm, RenameKeepsTheFileName)
{
    TProfile* mine = AddMine();
    // Only the name inside the file is to change, so the path is kept for comparison.
    const std::string file = mine->FilePath();
    names.Answers = {"Renamed"};
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "25");
        d.Run("actRename");
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Renamed (.mpg)");
        d.Click("btnOK");
    });
    ASSERT_EQ(names.Questions.size(), 1u);
    EXPECT_EQ(names.Questions[0].Caption, "Rename Profile");
    EXPECT_EQ(names.Questions[0].Name, "Mine");
    EXPECT_TRUE(outcome.Result);
    EXPECT_TRUE(outcome.LibraryChanged);
    EXPECT_EQ(outcome.Profile, mine);
    EXPECT_EQ(mine->FilePath(), file);
    const auto saved = Reload(file);
    EXPECT_EQ(saved->Name(), "Renamed");
    // OK writes no file, so the 25 found here was stored by Rename, which saves the picked
    // settings along with the new name.
    EXPECT_EQ(saved->FrameRate(), "25");
}

TEST_F(ProfileSettingsForm, RenameToItsOwnNameIsRefusedByTheNameDialog)
{
    TProfile* mine = AddMine();
    // Must come before the dialog opens. From here on the queue of answers is out of use and
    // Rename opens the real name dialog, so its own check of the name is tested.
    TInputProfileNameForm::SetInputFunc({});  // the real name dialog
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        // The second modal is announced before Rename runs, since that command does not return
        // until the name dialog closes.
        WhenModalShown([&](QWidget* nameDialog) {
            TDialogDriver n(nameDialog);
            EXPECT_EQ(nameDialog->windowTitle(), "Rename Profile");
            EXPECT_EQ(n.Find<QLineEdit>("edtName")->text(), "Mine");
            n.Click("btnOk");
            // The refused name leaves the name dialog open for another try. It has to be cancelled
            // here, or Rename would go on waiting.
            EXPECT_TRUE(nameDialog->isVisible());
            n.Click("btnCancel");
        });
        d.Run("actRename");
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Mine (.mpg)");
        d.Click("btnCancel");
    });
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "The name of profile already exists.");
    EXPECT_EQ(dialogs->Messages[0].Icon, QMessageBox::Information);
    EXPECT_FALSE(outcome.Result);
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(mine->Name(), "Mine");
}

TEST_F(ProfileSettingsForm, DeleteAsksThenShowsTheSystemProfile)
{
    TProfile* mine = AddMine();
    // Copied now, because `mine` must not be used once the profile has been deleted.
    const std::string file = mine->FilePath();
    // The first Delete is declined and must change nothing; the second is confirmed.
    dialogs->MessageAnswers = {QMessageBox::No, QMessageBox::Yes};
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        d.Run("actDelete");
        EXPECT_TRUE(TFileUtils::FileExists(file));
        EXPECT_EQ(library.Count(), 4);
        d.Run("actDelete");
        EXPECT_FALSE(TFileUtils::FileExists(file));
        EXPECT_EQ(library.Count(), 3);
        // The deleted profile came from the VCD profile, so the dialog goes to that one and not to
        // the first in the list.
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "MPEG-1 VCD (.mpg)");
        EXPECT_EQ(d.Items("cbProfile"), QStringList({"AVI (.avi)", "MP3 (.mp3)", "MPEG-1 VCD (.mpg)"}));
        EXPECT_FALSE(d.Action("actDelete")->isEnabled());
        d.Click("btnCancel");
    });
    ASSERT_EQ(dialogs->Messages.size(), 2u);
    const auto& question = dialogs->Messages[1];
    EXPECT_EQ(question.Text, "Are you sure you want to delete 'Mine'?");
    EXPECT_EQ(question.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(question.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.DefaultButton, QMessageBox::Yes);
    // Cancel cannot bring the profile back, so the call answers true and hands the caller a
    // profile that still exists.
    EXPECT_TRUE(outcome.Result);
    EXPECT_TRUE(outcome.LibraryChanged);
    EXPECT_EQ(outcome.Profile, vcd);
}

TEST_F(ProfileSettingsForm, DeleteWithoutItsSystemProfileShowsTheFirstProfile)
{
    TProfile* orphan = library.SaveAsUserProfile(*mp3, "Orphan", nullptr);
    // Names a system profile that the library does not hold, so the search for it after the
    // deletion finds nothing.
    orphan->SetSysProfileName("Gone");
    dialogs->MessageAnswers = {QMessageBox::Yes};
    const TOutcome outcome = Run(orphan, [&](const TDialogDriver& d) {
        d.Run("actDelete");
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "AVI (.avi)");
        // The deleted profile had sound only. Enabled video controls show that the dialog loaded
        // the settings of AVI and did not just change the name in the box.
        EXPECT_TRUE(d.Control("gbVideo")->isEnabled());
        d.Click("btnOK");
    });
    EXPECT_TRUE(outcome.Result);
    EXPECT_TRUE(outcome.LibraryChanged);
    EXPECT_EQ(outcome.Profile, avi);
}

TEST_F(ProfileSettingsForm, PrivateCopyOfASourceFile)
{
    TProfile* mine = AddMine();
    const std::string file = mine->FilePath();
    // A second object with the same file path. It belongs to the test and not to the library, so
    // it remains usable after the library has dropped its own.
    std::unique_ptr<TProfile> copy = mine->Clone();

    // Save only: the copy and its file change, the library does not.
    TOutcome outcome = Run(copy.get(), [&](const TDialogDriver& d) {
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Mine (.mpg)");
        d.Pick("cbFrameRate", "25");
        d.Run("actSave");
        d.Click("btnOK");
    });
    EXPECT_TRUE(outcome.Result);
    // The dialog worked on the copy itself and did not exchange it for the library's profile of
    // the same file.
    EXPECT_EQ(outcome.Profile, copy.get());
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(Reload(file)->FrameRate(), "25");
    // The library's object does not take part in the save and is now behind its file.
    EXPECT_EQ(mine->FrameRate(), "auto");

    // Rename: the copy's file takes the name; the library's object keeps its
    // own until the next start.
    names.Answers = {"Renamed"};
    outcome = Run(copy.get(), [&](const TDialogDriver& d) {
        d.Run("actRename");
        d.Click("btnCancel");
    });
    // The new name is already in the file, so this counts as a change of the library and the
    // result is true in spite of Cancel.
    EXPECT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Profile, copy.get());
    EXPECT_TRUE(outcome.LibraryChanged);
    EXPECT_EQ(copy->Name(), "Renamed");
    EXPECT_EQ(Reload(file)->Name(), "Renamed");
    EXPECT_EQ(mine->Name(), "Mine");

    // Delete: the file and the library's object go; the box no longer
    // offers the profile.
    dialogs->MessageAnswers = {QMessageBox::Yes};
    outcome = Run(copy.get(), [&](const TDialogDriver& d) {
        d.Run("actDelete");
        EXPECT_EQ(d.Items("cbProfile"), QStringList({"AVI (.avi)", "MP3 (.mp3)", "MPEG-1 VCD (.mpg)"}));
        d.Click("btnCancel");
    });
    EXPECT_TRUE(outcome.Result);
    // The caller is moved from the copy to the VCD profile the copy was based on, because the file
    // behind the copy is gone.
    EXPECT_EQ(outcome.Profile, vcd);
    EXPECT_TRUE(outcome.LibraryChanged);
    EXPECT_FALSE(TFileUtils::FileExists(file));
    EXPECT_EQ(library.Count(), 3);
    EXPECT_EQ(library.FindUserProfileFile(file), nullptr);
    // Deleting does not touch the copy object, which the test still owns and uses once more below.
    EXPECT_EQ(copy->Name(), "Renamed");

    // Another copy of the deleted profile can only be saved under a new
    // name: nothing brings the deleted file back.
    outcome = Run(copy.get(), [&](const TDialogDriver& d) {
        // These three need the profile's own file, which no longer exists.
        for (const char* command : {"actSave", "actRename", "actDelete"})
            EXPECT_FALSE(d.Action(command)->isEnabled()) << command;
        EXPECT_TRUE(d.Action("actSaveAs")->isEnabled());
        // Even when asked for past the menu.
        d.Action("actSave")->trigger();
        d.Action("actDelete")->trigger();
        d.Click("btnOK");
    });
    EXPECT_FALSE(TFileUtils::FileExists(file));
    EXPECT_EQ(library.Count(), 3);
}

TEST_F(ProfileSettingsForm, FailedWritesShowTheErrorAndChangeNothing)
{
    TProfile* mine = AddMine();
    // The user profile folder turns into a plain file: nothing can be
    // written there any more.
    const std::string folder = TAppInfo::UserProfilesFolder();
    // The folder name ends with a separator, which is cut off so that a plain file can take the
    // same name.
    const std::string blocker = folder.substr(0, folder.size() - 1);
    std::filesystem::remove_all(blocker);
    // The content is compared at the end, to show that the failed writes did not replace this
    // file.
    TFileUtils::WriteFileAtomically(blocker, "keep");

    const int before = library.Count();
    // Two answers for three commands: Rename and Save As ask for a name, Save does not.
    names.Answers = {"Renamed", "Copy"};
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        d.Pick("cbFrameRate", "25");
        d.Run("actSave");
        // A failed save leaves the profile in memory as it was, so the object and the user's idea
        // of what is stored do not drift apart.
        EXPECT_EQ(mine->FrameRate(), "auto");
        d.Run("actRename");
        EXPECT_EQ(mine->Name(), "Mine");
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Mine (.mpg)");
        d.Run("actSaveAs");
        // No profile is left in the library when its file could not be written, and the dialog
        // stays on the one it showed.
        EXPECT_EQ(library.Count(), before);
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Mine (.mpg)");
        EXPECT_EQ(d.Combo("cbFrameRate")->currentText(), "25");  // the choice is still there
        d.Click("btnCancel");
    });
    ASSERT_EQ(dialogs->Messages.size(), 3u);
    // A file standing where the path needs a folder gives ENOTDIR. The text is taken from strerror
    // because its wording depends on the system.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    for (const auto& message : dialogs->Messages) {
        EXPECT_EQ(message.Icon, QMessageBox::Critical);
        EXPECT_TRUE(message.Text.startsWith("The profile could not be saved to '" + QString::fromStdString(folder)))
            << message.Text.toStdString();
        EXPECT_TRUE(message.Text.endsWith("': " + reason)) << message.Text.toStdString();
    }
    EXPECT_FALSE(outcome.Result);
    EXPECT_FALSE(outcome.LibraryChanged);
    EXPECT_EQ(mine->FrameRate(), "auto");
    EXPECT_EQ(TempFolder::Read(blocker), "keep");
}

TEST_F(ProfileSettingsForm, AFileThatCannotBeDeletedSaysWhyAndStays)
{
    TProfile* mine = AddMine();
    const std::string file = mine->FilePath();
    // A folder with something in it at the profile's name cannot be removed,
    // not even by root.
    std::filesystem::remove(file);
    // The path is still the profile's, but now names a folder, and one that is not empty. Removing
    // it fails with ENOTEMPTY, the reason expected in the message below.
    std::filesystem::create_directory(file);
    TFileUtils::WriteFileAtomically(file + "/inside", "x");
    dialogs->MessageAnswers = {QMessageBox::Yes};
    const TOutcome outcome = Run(mine, [&](const TDialogDriver& d) {
        d.Run("actDelete");
        EXPECT_EQ(d.Combo("cbProfile")->currentText(), "Mine (.mpg)");
        EXPECT_TRUE(d.Action("actDelete")->isEnabled());
        d.Click("btnCancel");
    });
    // The question comes first and the error second, so the error is at index 1.
    ASSERT_EQ(dialogs->Messages.size(), 2u);
    EXPECT_EQ(dialogs->Messages[1].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs->Messages[1].Text, QString::fromStdString("The profile file '" + file + "' could not be deleted: "
                                                                + std::strerror(ENOTEMPTY)));
    EXPECT_FALSE(outcome.LibraryChanged);
    // The library drops a profile only when its file could be deleted; otherwise the two would
    // disagree.
    EXPECT_EQ(library.FindUserProfileFile(file), mine);
}

TEST_F(ProfileSettingsForm, WithoutAnyProfileThereIsNothingToAccept)
{
    // A library whose only profile is a user profile; deleting it leaves
    // nothing to show.
    TProfileList single;
    // The profile it is made from is a temporary that ends with this statement. Only the saved
    // copy, held by `single`, is used afterwards.
    TProfile* lone = single.SaveAsUserProfile(*ProfileOf(R"(Name="Gone" FileExt="mp3")"), "Lone", nullptr);
    dialogs->MessageAnswers = {QMessageBox::Yes};
    // The first round opens on the only profile and deletes it; the second opens on the empty
    // library with no profile at all. Both must end in the same disabled state. The cast gives
    // both list items one type.
    for (TProfile* profile : {lone, static_cast<TProfile*>(nullptr)}) {
        // Run is not used here, as it works on the fixture's library and this test has its own.
        WhenModalShown([&](QWidget* modal) {
            TDialogDriver d(modal);
            if (profile)
                d.Run("actDelete");
            EXPECT_EQ(d.Combo("cbProfile")->count(), 0);
            EXPECT_FALSE(d.Control("btnOK")->isEnabled());
            EXPECT_FALSE(d.Action("actSaveAs")->isEnabled());
            EXPECT_FALSE(d.Control("btnAction")->isEnabled());
            d.Click("btnCancel");
        });
        bool changed = false;
        // Execute sets its argument to null in both rounds, so `profile` is kept apart to tell
        // which round this is.
        TProfile* shown = profile;
        // Both rounds end with Cancel. The first answers true because a profile was deleted, the
        // second false because nothing happened.
        EXPECT_EQ(TProfileSettingsForm::Execute(single, shown, nullptr, changed), profile != nullptr);
        EXPECT_EQ(changed, profile != nullptr);
        EXPECT_EQ(shown, nullptr);
    }
}

TEST_F(ProfileSettingsForm, GermanDialogIsTranslated)
{
    // The English captions, to compare with.
    std::map<QString, QString> english;
    // Every named control that shows a caption (a menu's own unnamed entry
    // is Qt's).
    const auto captionsOf = [](const TDialogDriver& d) {
        // Keyed by object name, which stays the same in every language, so that the captions of
        // two dialogs can be matched.
        std::map<QString, QString> captions;
        const auto add = [&](const QObject* object, const QString& caption) {
            if (!object->objectName().isEmpty())
                captions[object->objectName()] = caption;
        };
        add(d.Dialog(), d.Dialog()->windowTitle());
        for (QLabel* label : d.Dialog()->findChildren<QLabel*>())
            add(label, label->text());
        for (QAbstractButton* button : d.Dialog()->findChildren<QAbstractButton*>())
            add(button, button->text());
        for (QGroupBox* group : d.Dialog()->findChildren<QGroupBox*>())
            add(group, group->title());
        for (QAction* action : d.Dialog()->findChildren<QAction*>())
            add(action, action->text());
        return captions;
    };
    // The English captions are collected before the language changes. The lambda only reads; Run
    // closes the dialog.
    Run(vcd, [&](const TDialogDriver& d) { english = captionsOf(d); });

    environment.UseLanguage("German.lng");
    Run(vcd, [&](const TDialogDriver& d) {
        const std::map<QString, QString> german = captionsOf(d);
        // Equal sizes guard the lookup below, where a name missing from the English map would give
        // an empty caption and pass as translated.
        ASSERT_EQ(german.size(), english.size());
        for (const auto& [name, caption] : german) {
            // The same words in both languages.
            if (name == "gbVideo" || name == "gbAudio" || name == "btnOK")
                continue;
            EXPECT_NE(caption, english[name]) << name.toStdString() << " is not translated";
        }
        EXPECT_EQ(d.Dialog()->windowTitle(), "Profil");
        // No caption is cut off; the action button grows to the left.
        for (QWidget* control : d.Dialog()->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control)) {
                EXPECT_LE(control->sizeHint().width(), control->width()) << control->objectName().toStdString();
            }
        }
        // The right edge is where it is in English, 280 + 89 - 1 = 368, so a wider button has to
        // start further to the left.
        EXPECT_EQ(d.Control("btnAction")->geometry().right(), 368);
        // The profile box gives way to the button and keeps the English distance: 280 - (20 + 257
        // - 1) = 4.
        EXPECT_EQ(d.Control("btnAction")->x() - d.Control("cbProfile")->geometry().right(), 4);
        EXPECT_EQ(d.Control("cbVideoSize")->accessibleName(), german.at("lblVideoSize"));
        EXPECT_EQ(d.Control("btnAction")->accessibleName(), "Speichern unter...");
    });

    // Messages come from the catalogue.
    TProfile* mine = AddMine();
    // Declined, so that the profile is still there for Save As.
    dialogs->MessageAnswers = {QMessageBox::No};
    names.Answers = {std::nullopt};
    Run(mine, [&](const TDialogDriver& d) {
        d.Run("actDelete");
        d.Run("actSaveAs");
    });
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "Möchten Sie 'Mine' wirklich löschen?");
    ASSERT_EQ(names.Questions.size(), 1u);
    EXPECT_EQ(names.Questions[0].Caption, "Profil speichern unter");
}

// A video profile whose encoder has a constant-quality mode; its other
// candidate has none.
const char* const MkvProfile =
    R"(Name="MKV" FileExt="mkv" VideoCodec="h264" VideoCodecCandidates="h264,mpeg4" FrameSize="auto" )"
    R"(FrameSizeCandidates="auto" VideoBitrate="1500" VideoBitrateCandidates="auto,1500" FrameRate="auto" )"
    R"(FrameRateCandidates="auto" FrameAspectRatio="auto" FrameAspectRatioCandidates="auto" AudioCodec="aac" )"
    R"(AudioCodecCandidates="aac" AudioBitrate="128" AudioBitrateCandidates="128" AudioSampleRate="auto" )"
    R"(AudioSampleRateCandidates="auto" AudioChannels="auto" AudioChannelsCandidates="auto")";

TEST_F(ProfileSettingsForm, TheVideoRateBoxOffersQualityLevelsBesideTheRates)
{
    TProfile* mkv = AddSystemProfile(MkvProfile, "MKV.xml");
    names.Answers = {"Small MKV"};
    const TOutcome outcome = Run(mkv, [&](const TDialogDriver& d) {
        // The candidates come first, then the three levels, which are there because h264 has a
        // quality mode.
        EXPECT_EQ(d.Items("cbVideoBitrate"),
                  QStringList({"auto", "1500", "Quality: High", "Quality: Medium", "Quality: Small"}));
        // Picked before Save As, so the level goes into the new profile and its file, not into the
        // system profile.
        d.Pick("cbVideoBitrate", "Quality: Small");
        d.Run("actSaveAs");
        d.Click("btnOK");
    });
    ASSERT_TRUE(outcome.Result);
    // Saved with the level, which loads back; the bit rate stays for the
    // encoders without a quality mode.
    const std::unique_ptr<TProfile> saved = Reload(outcome.Profile->FilePath());
    // The word stored is the plain English level, without the "Quality:" shown in the box.
    EXPECT_EQ(saved->VideoQuality(), "Small");
    EXPECT_EQ(saved->VideoBitrate(), "1500");
    EXPECT_EQ(mkv->VideoQuality(), "");  // the system profile is untouched

    // Shown again with its level; a rate picked ends it.
    Run(outcome.Profile, [&](const TDialogDriver& d) {
        EXPECT_EQ(d.Combo("cbVideoBitrate")->currentText(), "Quality: Small");
        d.Pick("cbVideoBitrate", "auto");
        d.Click("btnOK");
    });
    // A profile uses either a level or a rate: picking a rate clears the level. OK did this in
    // memory; the file still holds the level.
    EXPECT_EQ(outcome.Profile->VideoQuality(), "");
    EXPECT_EQ(outcome.Profile->VideoBitrate(), "auto");

    // Encoders without a quality mode are offered rates only.
    Run(avi, [&](const TDialogDriver& d) { EXPECT_EQ(d.Items("cbVideoBitrate"), QStringList({"1000", "800", "1000"})); });

    environment.UseLanguage("German.lng");
    Run(mkv, [&](const TDialogDriver& d) {
        EXPECT_EQ(d.Items("cbVideoBitrate"),
                  QStringList({"auto", "1500", "Qualität: Hoch", "Qualität: Mittel", "Qualität: Klein"}));
        d.Pick("cbVideoBitrate", "Qualität: Hoch");
        d.Click("btnOK");
    });
    // Picked as "Hoch" and stored as "High", so a profile saved under one language can be read
    // under another.
    EXPECT_EQ(mkv->VideoQuality(), "High");
}

TEST_F(ProfileSettingsForm, NormalizeLoudnessIsOffUntilTickedAndThenStored)
{
    names.Answers = {"Even MP3"};
    const TOutcome outcome = Run(mp3, [&](const TDialogDriver& d) {
        auto* box = d.Find<QCheckBox>("cbNormalizeLoudness");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Normalize loudness");
        // isVisible is true only for a control really on display, which also rules out one hidden
        // along with its group.
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isChecked());
        box->setChecked(true);
        // Save As carries the tick into the new profile and writes it to the file. The profile it
        // was made from stays without it, as checked below.
        d.Run("actSaveAs");
        d.Click("btnOK");
    });
    ASSERT_TRUE(outcome.Result);
    EXPECT_TRUE(Reload(outcome.Profile->FilePath())->NormalizeLoudness());
    EXPECT_FALSE(mp3->NormalizeLoudness());
    // Opened again on the new profile, to show that the stored setting finds its way back into the
    // box.
    Run(outcome.Profile, [&](const TDialogDriver& d) {
        EXPECT_TRUE(d.Find<QCheckBox>("cbNormalizeLoudness")->isChecked());
    });
}
