/*
 * Drives the real main window through its actions, list and boxes, and checks both what it shows
 * and the file entries behind it. A fixture test gets a fresh home and scripted answers for
 * pickers and message boxes before its window is built; it queues an answer, triggers an action
 * found by object name and then waits, since adding goes on after the command has returned. List
 * rows and the window's own file list must stay in step, which RowsFollowEntries compares. The
 * tests outside the fixture build their window by hand, because language or program folder must be
 * set first. Playback and conversion tests also let the test thread serve calls handed over by the
 * player.
 */
#include "app/Options.h"
#include "conversion/ToBeConvertedFile.h"
#include "gui/main/FileAdder.h"
#include "gui/main/MainForm.h"
#include "gui/main/ProgramInstance.h"
#include "gui/properties/FilePropertiesForm.h"
#include "media/FFmpegLoader.h"
#include "player/FFPlayer.h"
#include "probe/AVProbe.h"
#include "profiles/ProfileList.h"
#include "support/TempFolder.h"
#include "util/FileUtils.h"
#include "util/SyncCall.h"
#include "util/lxUtils.h"

#include "FakeUserDialogs.h"
#include "GuiChecks.h"
#include "GuiTestSupport.h"
#include "MediaFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The windows of these tests leave the background news and update check
// alone; they count its starts.
int BackgroundChecksStarted = 0;
// Exists for its initializer's side effect: the counting starter is put in place during static
// initialization, before a test builds a window.
[[maybe_unused]] const bool BackgroundCheckCounted = [] {
    TMainForm::BackgroundCheckStarter() = [] { ++BackgroundChecksStarted; };
    return true;
}();

// The test thread serving the player's hand-overs as the program's main
// thread, until the player has stopped.
class TServingMainThread {
public:
    explicit TServingMainThread(TFFPlayer& player)
        : FPlayer(player)
    {
        // The registered function only queues an event on the application object, so the calls are
        // served in the test thread's event loop and not on the thread that asks for them.
        TSyncCall::RegisterMainThread([] {
            QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
        });
    }
    ~TServingMainThread()
    {
        // The player is stopped first, while its hand-overs can still be served. Unregistering
        // first would leave a running player handing calls to a thread that no longer takes them.
        FPlayer.Stop(true);
        TSyncCall::UnregisterMainThread();
    }

private:
    // Only a reference: the player belongs to the window and must outlive this object. A local
    // guard in a test body meets that, as the fixture's window is destroyed after the body has
    // ended.
    TFFPlayer& FPlayer;
};

// The main window on a fresh home, with answers for its pickers and boxes.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
        : form(std::make_unique<TMainForm>())
    {
    }

    // Looks the action up at each call, so a test that replaces the window gets the new window's
    // action. The name must match the object name exactly.
    QAction* Action(const char* name) const { return form->findChild<QAction*>(name); }
    QTreeView* List() const { return form->findChild<QTreeView*>("lvFiles"); }
    QComboBox* ProfileBox() const { return form->findChild<QComboBox*>("cbProfile"); }
    int Rows() const { return List()->model()->rowCount(); }
    QString Cell(int row, int column) const { return List()->model()->index(row, column).data().toString(); }
    // Gives -1 when nothing is selected, and the first of the selected rows otherwise.
    int SelectedRow() const
    {
        const auto rows = List()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    void Select(int row) const
    {
        // The Rows flag matters: selectedRows() reports a row only when all its columns are
        // selected, so selecting just the cell in column 0 would leave SelectedRow() at -1.
        List()->selectionModel()->select(List()->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Queues files through the Add command and waits until they are in.
    void Add(const QStringList& files) const
    {
        // The answer has to be waiting before the trigger, because the picker is answered inside
        // it. With no answer queued the picker counts as cancelled, which several tests use on
        // purpose.
        dialogs->FileAnswers.push_back(files);
        Action("actFileAdd")->trigger();
        WaitForAdding();
    }
    // Serves events for up to 20 seconds. A timeout marks the test as failed but returns only from
    // this helper, so the caller still runs on.
    void WaitForAdding() const { ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Adding(); }, 20000)); }
    static QString Fixture(const char* name) { return QString::fromStdString(MediaFixtures::Path(name)); }
    std::vector<bool> Enabled(std::initializer_list<const char*> names) const
    {
        // The states come back in the order of the names, so one comparison covers a whole group
        // of actions.
        std::vector<bool> result;
        for (const char* name : names)
            result.push_back(Action(name)->isEnabled());
        return result;
    }
    // Rows in the list's order, by entry.
    bool RowsFollowEntries() const
    {
        // The counts are compared first, so the loop below cannot ask for an entry past the end.
        // After that only file names without their folders are compared, so two files of the same
        // name in different folders look alike here.
        if (Rows() != form->Files().Count())
            return false;
        for (int row = 0; row < Rows(); ++row) {
            if (Cell(row, 0).toStdString() != TFileUtils::ExtractFileName(form->Files().Items(row)->FileName()))
                return false;
        }
        return true;
    }

    // The order of these members is the order of construction: the count is read before the window
    // exists, and the home and the fake dialogs are in place when its constructor runs. On the way
    // out the window goes first, while both are still there.
    const int checksBefore = BackgroundChecksStarted;
    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(MainFormTest, AFreshWindow)
{
    // Compared with the count taken just before this window was built, so starts by windows of
    // earlier tests do not matter.
    EXPECT_EQ(BackgroundChecksStarted, checksBefore + 1);
    EXPECT_EQ(form->windowTitle(), "Convoy");
    EXPECT_EQ(form->size(), QSize(768, 540));
    // An equal minimum and maximum make the size fixed, which goes with the missing maximize
    // button below.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->acceptDrops());

    // Columns, box and output folder as a first start shows them.
    const QHeaderView* header = List()->header();
    EXPECT_EQ(header->sectionSize(0), 250);
    EXPECT_EQ(header->sectionSize(1), 100);
    EXPECT_EQ(header->sectionSize(2), 100);
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_FALSE(List()->rootIsDecorated());
    EXPECT_EQ(List()->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), Qt::AlignCenter);
    EXPECT_FALSE(ProfileBox()->isEditable());
    ASSERT_GT(ProfileBox()->count(), 1);
    // Each entry is compared with the one before it, hence the start at 1. Equal neighbours pass;
    // upper and lower case do not affect the order.
    for (int i = 1; i < ProfileBox()->count(); ++i)
        EXPECT_LE(ProfileBox()->itemText(i - 1).compare(ProfileBox()->itemText(i), Qt::CaseInsensitive), 0);
    const auto* output = form->findChild<QLineEdit*>("edtOutput");
    EXPECT_TRUE(output->isReadOnly());
    EXPECT_EQ(output->text().toStdString(), TOptions::Instance().OutputPath());

    // The preview side: an empty black panel right of the separator.
    const auto* preview = form->findChild<QWidget*>("pnlPreview");
    // The panel's own position is relative to its parent, so its corner is mapped to the central
    // widget before it is compared.
    EXPECT_EQ(QRect(preview->mapTo(form->centralWidget(), QPoint(0, 0)), preview->size()), QRect(508, 8, 248, 186));
    EXPECT_EQ(preview->palette().color(QPalette::Window), QColor(Qt::black));

    // Toolbar: pictures, captions without access keys, Start after a separator.
    const QList<QAction*> tools = form->findChild<QWidget*>("tbToolbar")->actions();
    // Indexes 0 to 4 are list commands, 5 is the separator and 6 is Start; the checks below rely
    // on these positions.
    ASSERT_EQ(tools.size(), 7);
    EXPECT_EQ(tools[0]->iconText(), "Add...");
    EXPECT_EQ(tools[3]->iconText(), "Move Up");
    EXPECT_TRUE(tools[5]->isSeparator());
    EXPECT_EQ(tools[6], Action("actFileStart"));
    // An icon without a picture gives a null pixmap. Separators have none and are let through
    // first.
    for (QAction* tool : tools)
        EXPECT_TRUE(tool->isSeparator() || !tool->icon().pixmap(24, 24).isNull()) << tool->text().toStdString();

    // Only what makes sense on an empty list is enabled.
    EXPECT_EQ(Enabled({"actFileAdd", "actFileStart", "actFileProperties", "actEditDelete", "actEditClear",
                       "actEditMoveUp", "actEditMoveDown", "actProfileSettings", "actToolsOptions"}),
              std::vector<bool>({true, false, false, false, false, false, false, true, true}));
    // The default entry changes with the state of the list: Add while it is empty, Properties once
    // files are in and one is selected.
    EXPECT_EQ(form->findChild<QMenu*>("pmFiles")->defaultAction(), Action("actFileAdd"));
    EXPECT_TRUE(ControlsWithoutAccessibleName(form.get()).empty());
    EXPECT_EQ(form->findChild<QWidget*>("cbProfile")->accessibleName(), "Profile:");
}

TEST_F(MainFormTest, AddingThreeFilesCopiesTheBoxProfileAndSelectsTheLast)
{
    // The unreadable text file stands between two media files, so a failed probe must neither drop
    // its row nor disturb the file after it.
    Add({Fixture("tone.mp3"), Fixture("text.txt"), Fixture("tone.wav")});

    ASSERT_EQ(dialogs->Filters.size(), 1u);
    EXPECT_EQ(dialogs->Filters[0],
              "Video/Audio/Picture Files|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;"
              "*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;"
              "*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;"
              "|Video Files|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;"
              "*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;|Audio Files|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;"
              "*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|Picture Files|*.BMP;*.GIF;"
              "*.JPEG;*.JPG;*.PNG;|All Files|*.*");
    ASSERT_EQ(Rows(), 3);
    EXPECT_TRUE(RowsFollowEntries());
    EXPECT_EQ(SelectedRow(), 2);
    // The box's profile is the library's object. Each row must hold another object with the same
    // names, so that editing a file's settings leaves the library alone.
    const TProfile* boxProfile = form->ComboProfile();
    for (int row = 0; row < 3; ++row) {
        const TProfile* copy = form->Files().Items(row)->Profile();
        EXPECT_NE(copy, boxProfile);
        EXPECT_EQ(copy->DisplayName(), boxProfile->DisplayName());
        EXPECT_EQ(Cell(row, 2).toStdString(), boxProfile->ShortName());
    }
    EXPECT_EQ(Cell(0, 0), "tone.mp3");
    EXPECT_EQ(Cell(0, 1), "00:00:02");
    // A file the probe cannot read is queued all the same.
    EXPECT_EQ(Cell(1, 0), "text.txt");
    EXPECT_EQ(Cell(1, 1), "00:00:00");
    EXPECT_TRUE(dialogs->Messages.empty());
    EXPECT_EQ(form->findChild<QMenu*>("pmFiles")->defaultAction(), Action("actFileProperties"));

    // Cancelling the dialog adds nothing.
    Action("actFileAdd")->trigger();
    // No answer was queued for this second trigger, so the row count stays at three.
    EXPECT_EQ(Rows(), 3);
}

TEST_F(MainFormTest, ManyFilesAreReadOnAWorkerInOrderAndCancelKeepsWhatWasAdded)
{
    // With no delay the progress dialog can show during a short run. The value is shared by the
    // whole process, so the old one is kept and put back at the end.
    const int delay = std::exchange(TFileAdder::ProgressDelay(), 0);
    // Three hundred names of one small file, and two files queued behind.
    constexpr int Count = 300;
    QStringList names;
    for (int i = 0; i < Count; ++i) {
        // Adding 1000 gives every name four digits, from clip-1000 to clip-1299. All of them begin
        // with "clip-1", which the check of the progress text relies on.
        const std::string link = environment.Home().Path() + "clip-" + std::to_string(1000 + i) + ".wav";
        // Links give three hundred distinct paths without copying the file, and each one probes
        // with the same duration.
        std::filesystem::create_symlink(MediaFixtures::Path("tone.wav"), link);
        names << QString::fromStdString(link);
    }
    // Cancel once half the rows are in, from the progress dialog.
    QString progressText;
    // Tied to the model's signal, this runs in the middle of the adding, right after a row has
    // gone in.
    const auto cancelHalfway = QObject::connect(List()->model(), &QAbstractItemModel::rowsInserted, [&] {
        auto* progress = form->findChild<QProgressDialog*>("dlgAddProgress");
        // Nothing happens before row 150 or without a dialog. The stored text doubles as the mark
        // that Cancel was already pressed, so later insertions return here.
        if (Rows() < Count / 2 || !progress || !progressText.isEmpty())
            return;
        // The wait serves events, so more rows can go in before the click. That is one reason why
        // the number kept is checked as a range.
        EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }));
        progressText = progress->labelText();
        // Without a name findChild takes the first push button, which in this dialog is Cancel.
        progress->findChild<QPushButton*>()->click();
    });
    dialogs->FileAnswers.push_back(names);
    Action("actFileAdd")->trigger();
    // The command returns at once; the run waits for the list.
    EXPECT_TRUE(form->Adding());
    // Start is off while files are still coming in, so a run cannot begin on a growing list. It is
    // checked to be back once the adding has ended.
    EXPECT_FALSE(Action("actFileStart")->isEnabled());
    WaitForAdding();
    QObject::disconnect(cancelHalfway);

    EXPECT_TRUE(progressText.startsWith("Adding files: ")) << progressText.toStdString();
    EXPECT_TRUE(progressText.contains(" of 300\nclip-1")) << progressText.toStdString();
    const int kept = Rows();
    // How far the adding gets before the cancel takes effect varies from run to run. Only the
    // limits are certain: at least the 150 rows that led to the click, and fewer than 300.
    EXPECT_GE(kept, Count / 2);
    EXPECT_LT(kept, Count);
    EXPECT_TRUE(RowsFollowEntries());
    for (int row = 0; row < kept; ++row) {
        // The rows kept must be the unbroken beginning of the given names: row n holds name n,
        // with nothing skipped or swapped by the worker.
        EXPECT_EQ(form->Files().Items(row)->FileName(), names[row].toStdString());
        EXPECT_EQ(Cell(row, 1), "00:00:01");  // 1.5 s
    }
    EXPECT_EQ(SelectedRow(), kept - 1);
    EXPECT_TRUE(Action("actFileStart")->isEnabled());
    EXPECT_TRUE(dialogs->Messages.empty());

    // Files given while an adding runs go behind it.
    form->AddFiles({Fixture("tone.mp3"), Fixture("text.txt")});
    // Called without waiting for the two files before it, so this one has to queue. The three new
    // rows must follow the kept ones in the order of the calls.
    form->AddFiles({Fixture("tone.flac")});
    WaitForAdding();
    ASSERT_EQ(Rows(), kept + 3);
    EXPECT_EQ(Cell(kept, 0), "tone.mp3");
    EXPECT_EQ(Cell(kept + 1, 0), "text.txt");
    EXPECT_EQ(Cell(kept + 2, 0), "tone.flac");
    // Once all queued files are in, the dialog is gone from the window's children and not merely
    // hidden.
    EXPECT_EQ(form->findChild<QProgressDialog*>("dlgAddProgress"), nullptr);
    TFileAdder::ProgressDelay() = delay;
}

TEST_F(MainFormTest, FilesGivenFromOutsideThatCannotBeReadAreListedInOneMessage)
{
    // A folder does exist, so a bare check for existence would let it through. It has to end up in
    // the same message as the missing file.
    const std::string folder = environment.Home().Path() + "Music";
    std::filesystem::create_directory(folder);
    const QString missing = QString::fromStdString(environment.Home().Path() + "gone.mp3");
    form->AddGivenFiles({Fixture("tone.mp3"), missing, QString::fromStdString(folder), Fixture("tone.wav")});
    // Checked before waiting for the adding: the bad names are sorted out and reported within the
    // call itself, in the order given.
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "These files do not exist or cannot be read and were not added:\n\n"
                                             + missing + "\n" + QString::fromStdString(folder));
    WaitForAdding();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "tone.mp3");
    EXPECT_EQ(Cell(1, 0), "tone.wav");

    // A long list names the first twenty and counts the rest.
    QStringList gone;
    // Of 25 missing names the first twenty are listed, gone[0] to gone[19], which leaves 25 - 20 =
    // 5 for the closing line.
    for (int i = 0; i < 25; ++i)
        gone << missing + QString::number(i);
    form->AddGivenFiles(gone);
    ASSERT_EQ(dialogs->Messages.size(), 2u);
    EXPECT_TRUE(dialogs->Messages[1].Text.endsWith(gone[19] + "\n... and 5 more"))
        << dialogs->Messages[1].Text.toStdString();
    EXPECT_EQ(Rows(), 2);
}

TEST_F(MainFormTest, ALaterStartHandsItsFilesToTheRunningProgramAndEnds)
{
    const std::string runtime = environment.Home().Path() + "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Set before the socket path is asked for, so the test does not meet a program already running
    // on the desktop. The second process inherits the variable and so looks in the same place.
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);

    // A socket left behind by a program that crashed blocks nothing.
    const std::string path = TProgramInstance::SocketPath().toStdString();
    {
        // Binding creates the socket file and closing the descriptor does not remove it. That
        // leaves just what a crashed program would: a file with nobody listening behind it.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is held back, so the path stays terminated even
        // when it fills the field.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(stale);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    TInstanceServer server;
    // Listening must succeed over the dead socket file but fail for the second server below, when
    // a live one holds the same path. The mere existence of the file must not decide it.
    ASSERT_TRUE(server.Listen());
    form->AcceptHandOvers(server);
    TInstanceServer another;
    EXPECT_FALSE(another.Listen());  // one program listens there

    // The second start, with a name relative to its own folder.
    QProcess second;
    // A relative name has a meaning only in the folder of the process that was given it, so it
    // must be made absolute before it is handed over. The full path expected of the first entry
    // checks this.
    second.setWorkingDirectory(QFileInfo(Fixture("tone.mp3")).absolutePath());
    second.start(QStringLiteral(CONVOY_PROGRAM_DIR "/convoy"), {QStringLiteral("tone.mp3"), Fixture("tone.wav")});
    ASSERT_TRUE(second.waitForStarted());
    // Waiting this way keeps the test thread's events running, which the window needs to take the
    // files. QProcess::waitForFinished would block them while the second process waits for its
    // answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // Both conditions are needed: before the files arrive nothing is being added yet, and the
    // second row can be there before the adding has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 2 && !form->Adding(); }, 20000));
    EXPECT_EQ(form->Files().Items(0)->FileName(), MediaFixtures::Path("tone.mp3"));
    EXPECT_EQ(form->Files().Items(1)->FileName(), MediaFixtures::Path("tone.wav"));
    // The test never shows the window itself, so it is the hand-over that brings it up.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(MainFormTest, TheBoxFollowsTheSelectedRowAndSetsItsProfile)
{
    Add({Fixture("tone.mp3")});
    // Chooses an entry that is surely not the current one: 1 when the box stands at 0, otherwise
    // 0. Setting the current index again would signal no change.
    const int other = ProfileBox()->currentIndex() == 0 ? 1 : 0;
    ProfileBox()->setCurrentIndex(other);  // changes the selected file's profile
    TProfile* changed = form->Files().Items(0)->Profile();
    EXPECT_EQ(changed->DisplayName(), ProfileBox()->itemText(other).toStdString());
    EXPECT_NE(changed, form->ComboProfile());
    EXPECT_EQ(Cell(0, 2).toStdString(), form->ComboProfile()->ShortName());

    List()->selectionModel()->clear();
    ProfileBox()->setCurrentIndex(other == 0 ? 1 : 0);  // only for files added next
    EXPECT_EQ(form->Files().Items(0)->Profile(), changed);

    // Selecting the row shows its profile in the box and keeps its object.
    Select(0);
    EXPECT_EQ(ProfileBox()->currentIndex(), other);
    // Moving the box to the row's profile must not count as a choice by the user. If it did, the
    // row would be given a new copy and this pointer would differ.
    EXPECT_EQ(form->Files().Items(0)->Profile(), changed);
}

TEST_F(MainFormTest, SettingsForASelectedRowChangeThatRowsCopyOnly)
{
    Add({Fixture("tone.mp3")});
    // Adding has left this row selected, so the settings command works on exactly this object.
    TProfile* own = form->Files().Items(0)->Profile();
    const std::string boxText = ProfileBox()->currentText().toStdString();
    const std::string libraryBitrate = form->ComboProfile()->AudioBitrate();

    // The dialog edits the file's own copy in place; the library changed
    // meanwhile, so the box is refilled without touching the file again.
    TProfile* shown = nullptr;
    // Takes the dialog's place. It may edit the profile it is given or point the reference at
    // another one; the result tells whether the dialog was accepted, and libraryChanged whether
    // the box must be filled again.
    form->SetProfileSettingsRunner([&](TProfileList&, TProfile*& profile, QWidget*, bool& libraryChanged) {
        shown = profile;
        profile->SetAudioBitrate("32");
        libraryChanged = true;
        return true;
    });
    Action("actProfileSettings")->trigger();
    EXPECT_EQ(shown, own);
    EXPECT_EQ(form->Files().Items(0)->Profile(), own);
    EXPECT_EQ(own->AudioBitrate(), "32");
    EXPECT_EQ(ProfileBox()->currentText().toStdString(), boxText);
    EXPECT_EQ(form->ComboProfile()->AudioBitrate(), libraryBitrate);

    // A file added while that row is selected copies the changed settings.
    Add({Fixture("tone.wav")});
    ASSERT_EQ(Rows(), 2);
    // The new file takes its settings from the selected row, not from the library profile of the
    // same name in the box: it gets 32, while the library keeps its old bitrate.
    EXPECT_EQ(form->Files().Items(1)->Profile()->AudioBitrate(), "32");
    EXPECT_NE(form->Files().Items(1)->Profile(), own);

    // When the dialog answers a library profile, the row gets a copy of it.
    TProfile* library = form->Profiles().Items(form->Profiles().Count() - 1);
    form->SetProfileSettingsRunner([&](TProfileList&, TProfile*& profile, QWidget*, bool& libraryChanged) {
        profile = library;
        libraryChanged = false;
        return true;
    });
    Action("actProfileSettings")->trigger();
    const TProfile* copy = form->Files().Items(1)->Profile();
    // Row 1 is selected since the last adding. Storing the library's own object in it would let a
    // later edit of this file change the library.
    EXPECT_NE(copy, library);
    EXPECT_EQ(copy->DisplayName(), library->DisplayName());
    EXPECT_EQ(ProfileBox()->currentText().toStdString(), library->DisplayName());
    EXPECT_EQ(Cell(1, 2).toStdString(), library->ShortName());
    EXPECT_EQ(SelectedRow(), 1);

    // Cancelled: nothing changes.
    form->SetProfileSettingsRunner([&](TProfileList&, TProfile*& profile, QWidget*, bool&) {
        // The reference is changed although the dialog is cancelled, so the window must look at
        // the result before it uses the profile.
        profile = form->Profiles().Items(0);
        return false;
    });
    Action("actProfileSettings")->trigger();
    EXPECT_EQ(form->Files().Items(1)->Profile(), copy);
}

TEST_F(MainFormTest, AProfileDeletedInTheDialogLeavesTheBoxesAndTheRows)
{
    // A user profile "Mine" made from the MP3 profile, there at the start.
    std::string file;
    {
        // Saved through a separate list, which the fixture's window knows nothing of. That window
        // is therefore replaced afterwards, so that a fresh one loads the new profile.
        TProfileList library;
        library.LoadProfiles();
        const TProfile* mp3 = nullptr;
        for (int i = 0; i < library.Count(); ++i) {
            if (library.Items(i)->DisplayName() == "MP3 Audio (.mp3)")
                mp3 = library.Items(i);
        }
        ASSERT_NE(mp3, nullptr);
        file = library.SaveAsUserProfile(*mp3, "Mine", nullptr)->FilePath();
    }
    form = std::make_unique<TMainForm>();
    ProfileBox()->setCurrentIndex(ProfileBox()->findText("Mine (.mp3)"));
    Add({Fixture("tone.mp3")});
    Add({Fixture("tone.wav")});  // copies the selected row's copy
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(form->Files().Items(1)->Profile()->Name(), "Mine");

    // Settings on the first row: the real dialog deletes its profile.
    Select(0);
    dialogs->MessageAnswers = {QMessageBox::Yes};
    // Set up before the trigger, because the action does not return until the dialog is closed.
    WhenModalShown([](QWidget* dialog) {
        dialog->findChild<QAction*>("actDelete")->trigger();
        // The dialog is cancelled after the deletion. Cancelling does not bring the profile back,
        // so the window has to act on the changed library even then.
        static_cast<QDialog*>(dialog)->reject();
    });
    Action("actProfileSettings")->trigger();
    EXPECT_FALSE(TFileUtils::FileExists(file));
    EXPECT_EQ(ProfileBox()->findText("Mine (.mp3)"), -1);
    EXPECT_EQ(ProfileBox()->currentText(), "MP3 Audio (.mp3)");
    // The second row was not open in the dialog, but its copy came from the deleted profile as
    // well. Both must move to a profile that still exists.
    for (int row = 0; row < 2; ++row) {
        const TProfile* profile = form->Files().Items(row)->Profile();
        EXPECT_TRUE(profile->IsSystemProfile()) << row;
        EXPECT_EQ(profile->DisplayName(), "MP3 Audio (.mp3)") << row;
    }

    // The other row's settings offer no way to write the file again.
    Select(1);
    WhenModalShown([](QWidget* dialog) {
        auto* box = dialog->findChild<QComboBox*>("cbProfile");
        EXPECT_EQ(box->findText("Mine (.mp3)"), -1);
        EXPECT_EQ(box->currentText(), "MP3 Audio (.mp3)");
        // Saving would bring back the deleted file. Accepting the dialog must not write it either,
        // which the last check covers.
        EXPECT_FALSE(dialog->findChild<QAction*>("actSave")->isEnabled());
        static_cast<QDialog*>(dialog)->accept();
    });
    Action("actProfileSettings")->trigger();
    EXPECT_FALSE(TFileUtils::FileExists(file));
}

TEST_F(MainFormTest, MovingKeepsTheMovedRowSelectedAndRowsInStep)
{
    Add({Fixture("tone.mp3"), Fixture("tone.wav"), Fixture("text.txt")});
    // The entry is remembered by its address, since a move reorders the same objects. A copy in
    // the new place would fail the comparison.
    const TToBeConvertedFile* second = form->Files().Items(1);
    Select(1);
    Action("actEditMoveUp")->trigger();
    EXPECT_EQ(form->Files().Items(0), second);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(RowsFollowEntries());
    EXPECT_EQ(Enabled({"actEditMoveUp", "actEditMoveDown"}), std::vector<bool>({false, true}));

    // Two steps take the file from row 0 over row 1 to row 2. The second works only because the
    // moved row stays selected after the first.
    Action("actEditMoveDown")->trigger();
    Action("actEditMoveDown")->trigger();
    EXPECT_EQ(form->Files().Items(2), second);
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_TRUE(RowsFollowEntries());
    EXPECT_EQ(Enabled({"actEditMoveUp", "actEditMoveDown"}), std::vector<bool>({true, false}));
}

TEST_F(MainFormTest, DeleteLeavesNoSelectionAndClearEmptiesTheList)
{
    Add({Fixture("tone.mp3"), Fixture("tone.wav"), Fixture("text.txt")});
    Select(1);
    Action("actEditDelete")->trigger();
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(RowsFollowEntries());
    EXPECT_EQ(SelectedRow(), -1);
    // The first four commands need a selected row and are off after the deletion. Clear and Start
    // need only rows in the list, and two are left.
    EXPECT_EQ(Enabled({"actEditDelete", "actFileProperties", "actEditMoveUp", "actEditMoveDown", "actEditClear",
                       "actFileStart"}),
              std::vector<bool>({false, false, false, false, true, true}));

    Action("actEditClear")->trigger();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(form->Files().Count(), 0);
    EXPECT_EQ(Enabled({"actEditClear", "actFileStart"}), std::vector<bool>({false, false}));
}

TEST_F(MainFormTest, ThePreviewPlaysTheSelectedFileAndStopsWhenTheWindowCloses)
{
    const TServingMainThread serving(form->Player());
    // SDL's dummy driver plays without a sound device. It has to be set before the first playback
    // opens the audio.
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    QAction* play = Action("actPreviewPlay");
    EXPECT_FALSE(play->isEnabled());
    Add({Fixture("tone.wav"), Fixture("tone.mp3")});
    Select(0);
    ASSERT_TRUE(play->isEnabled());
    play->trigger();
    ASSERT_TRUE(form->Player().Playing()) << form->Player().LastErrMsg();
    EXPECT_EQ(form->Player().FileName(), Fixture("tone.wav").toStdString());

    // Stopped, Play is there for a selected file only.
    form->Player().Stop(true);
    EXPECT_TRUE(play->isEnabled());
    List()->selectionModel()->clear();
    EXPECT_FALSE(play->isEnabled());

    Select(1);
    play->trigger();
    ASSERT_TRUE(form->Player().Playing()) << form->Player().LastErrMsg();
    EXPECT_EQ(form->Player().FileName(), Fixture("tone.mp3").toStdString());
    // Closing only hides the window, as the fixture still owns it. The player must therefore be
    // stopped by the close itself and not by a destructor.
    form->close();
    EXPECT_FALSE(form->Player().Playing());
}

TEST_F(MainFormTest, StartConvertNeedsFilesAndHandsOverTheList)
{
    int runs = 0;
    // Stands in for the conversion window and reports no file as converted. It checks that it gets
    // the window's own list and not a copy.
    form->SetConversionRunner([&](TToBeConvertedFileList& files, QWidget* owner) {
        EXPECT_EQ(&files, &form->Files());
        EXPECT_EQ(owner, form.get());
        ++runs;
        return std::vector<TToBeConvertedFile*>{};
    });
    form->show();
    form->activateWindow();
    // Qt delivers shortcuts only in the active window, so keys pressed earlier would have no
    // effect and the count of zero below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Both keys belong to the start command, so one call means two starts: none on the empty list,
    // then runs goes from 0 to 2 with a file in it.
    const auto press = [&] {
        QTest::keyClick(form.get(), Qt::Key_F5);
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    };
    press();
    EXPECT_EQ(runs, 0);
    Add({Fixture("tone.mp3")});
    press();
    EXPECT_EQ(runs, 2);

    // Ctrl+A adds, also while the list has the focus.
    List()->setFocus();
    // A tree view has its own use for Ctrl+A, selecting all rows, and the window's command must
    // win over it. The first recorded filter came from the Add above, the second from this key.
    QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dialogs->Filters.size(), 2u);
}

// The real conversion window over the real component: what it converted
// carries the done mark afterwards, until the next run says otherwise, and
// Edit removes exactly those rows.
TEST_F(MainFormTest, FilesTheLastRunConvertedAreMarkedAndCanBeRemovedTogether)
{
    const TServingMainThread serving(form->Player());
    TempFolder out;
    TOptions::Instance().SetOutputPath(out.Path());
    form->Files().Clear();
    for (int i = 0; i < ProfileBox()->count(); ++i)
        if (ProfileBox()->itemText(i).startsWith("MP3"))
            ProfileBox()->setCurrentIndex(i);
    // The text file in the middle cannot be converted, so the marks must follow each file's own
    // result and not just how many succeeded.
    Add({Fixture("tone.wav"), Fixture("text.txt"), Fixture("tone.flac")});
    ASSERT_EQ(Rows(), 3);
    QAction* removeConverted = Action("actEditRemoveConverted");
    ASSERT_NE(removeConverted, nullptr);
    EXPECT_EQ(removeConverted->text(), "&Remove Converted Files");
    EXPECT_TRUE(form->findChild<QMenu*>("itmEdit")->actions().contains(removeConverted));
    EXPECT_FALSE(removeConverted->isEnabled());

    // The conversion window is modal: it is left with Exit once it has ended.
    QTimer exit;
    // The start command blocks in the conversion window, so only something run by that window's
    // own event loop can press the button. The timer tries every 20 ms until the caption reads
    // Exit, which keeps it from cancelling a conversion that is still running.
    QObject::connect(&exit, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Null for windows without such a button. The object name is tested first below, so
            // the caption is read only in the conversion window.
            auto* button = window->findChild<QPushButton*>("btnCancel");
            if (window->objectName() == "ConvertingForm" && window->isVisible() && button->text() == "Exit")
                button->click();
        }
    });
    exit.start(20);
    Action("actFileStart")->trigger();
    exit.stop();

    const auto marked = [&] {
        std::vector<bool> marks;
        const QAbstractItemModel* model = List()->model();
        for (int row = 0; row < Rows(); ++row)
            // The others keep the mark's room with a blank picture: the
            // mark is the one that screen readers hear as well.
            marks.push_back(!model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString().isEmpty());
        return marks;
    };
    EXPECT_EQ(marked(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(List()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), "Finish");
    EXPECT_TRUE(List()->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).isNull());
    EXPECT_TRUE(TFileUtils::FileExists(out.Path() + "tone.mp3"));
    EXPECT_TRUE(removeConverted->isEnabled());

    // A later run that converts only the last file leaves only its mark.
    form->SetConversionRunner([&](TToBeConvertedFileList& files, QWidget*) {
        // Nothing is converted here; the runner just reports entry 2. The marks are replaced and
        // not added to, so true, false, true becomes false, false, true.
        return std::vector<TToBeConvertedFile*>{files.Items(2)};
    });
    Action("actFileStart")->trigger();
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, true}));

    Select(2);
    removeConverted->trigger();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "tone.wav");
    EXPECT_EQ(Cell(1, 0), "text.txt");
    EXPECT_TRUE(RowsFollowEntries());
    EXPECT_EQ(marked(), (std::vector<bool>{false, false}));
    // The removed row was the selected one, and no neighbour takes over the selection, just as
    // after Delete.
    EXPECT_EQ(SelectedRow(), -1);
    EXPECT_FALSE(removeConverted->isEnabled());
}

TEST_F(MainFormTest, DoubleClickAddsOnEmptySpaceAndShowsPropertiesOfARow)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QWidget* viewport = List()->viewport();
    // The list is still empty, so a point near the lower edge lies on no row.
    const QPoint empty(viewport->width() / 2, viewport->height() - 5);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, empty);
    EXPECT_EQ(dialogs->Filters.size(), 1u);

    Add({Fixture("tone.mp3")});
    std::string shownFor;
    // The dialog is closed whatever its type, since the double-click does not return while it is
    // open. A wrong dialog leaves the name empty and fails the check below.
    WhenModalShown([&](QWidget* modal) {
        if (auto* properties = qobject_cast<TFilePropertiesForm*>(modal))
            shownFor = properties->FileName();
        modal->close();
    });
    const QPoint onRow = List()->visualRect(List()->model()->index(0, 0)).center();
    // The view takes a double-click as one only on the row that was pressed before it, so a press
    // and a release are sent first.
    QTest::mousePress(viewport, Qt::LeftButton, {}, onRow);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onRow);
    EXPECT_EQ(shownFor, MediaFixtures::Path("tone.mp3"));
    // One picker came from the click on empty space and one from Add; the double-click on the row
    // opened none.
    EXPECT_EQ(dialogs->Filters.size(), 2u);
}

TEST_F(MainFormTest, TheOutputFolderIsStoredWithASeparatorAndShown)
{
    auto* output = form->findChild<QLineEdit*>("edtOutput");
    const std::string before = output->text().toStdString();
    // Given without a separator at the end and not created by the test. The window has to append
    // the one and make the other, as the checks below show.
    const std::string chosen = environment.Home().Path() + "Converted";
    dialogs->FolderAnswers = {QString::fromStdString(chosen)};
    form->findChild<QToolButton*>("btnOutputBrowse")->click();
    ASSERT_EQ(dialogs->FolderPrompts.size(), 1u);
    EXPECT_EQ(dialogs->FolderPrompts[0], "Please select a output folder:");
    // The folder picker opens at the output folder in force before the choice.
    EXPECT_EQ(dialogs->FolderStarts[0].toStdString(), before);
    EXPECT_EQ(TOptions::Instance().OutputPath(), chosen + "/");
    EXPECT_EQ(output->text().toStdString(), chosen + "/");
    EXPECT_TRUE(TFileUtils::DirectoryExists(chosen));

    // Cancelled: the folder stays.
    form->findChild<QToolButton*>("btnOutputBrowse")->click();
    EXPECT_EQ(TOptions::Instance().OutputPath(), chosen + "/");

    // Records what would be opened, so no file manager starts during the test.
    TScopedShellRecorder shell;
    Action("actOpenOutputFolder")->trigger();
    EXPECT_EQ(shell.Opened(), std::vector<std::string>({chosen + "/"}));
}

TEST_F(MainFormTest, TheLastUsedProfileIsSelectedAtTheNextStart)
{
    const int last = ProfileBox()->count() - 1;
    ProfileBox()->setCurrentIndex(last);
    const QString chosen = ProfileBox()->currentText();
    // The old window is destroyed before the next is built, so what it stores is there to be read.
    // Assigning a new window directly would construct it while the old one still exists.
    form.reset();
    EXPECT_EQ(TOptions::Instance().LastUsedProfile(), chosen.toStdString());

    form = std::make_unique<TMainForm>();
    EXPECT_EQ(ProfileBox()->currentText(), chosen);

    // A profile that is gone selects the first one.
    form.reset();
    TOptions::Instance().SetLastUsedProfile("No Such Profile (.xyz)");
    form = std::make_unique<TMainForm>();
    EXPECT_EQ(ProfileBox()->currentIndex(), 0);
}

TEST_F(MainFormTest, MissingMediaLibrariesStopTheAddingAndKeepWhatWasAdded)
{
    Add({Fixture("tone.mp3")});
    // Repeated until the loader reports the library gone, as one call need not be enough.
    while (FFLoader().LibLoaded(flAVFormat))
        FFLoader().UnloadLib(flAVFormat);
    // Two files are given but a single message is expected: the adding stops at the first failure
    // and does not report each file.
    Add({Fixture("tone.wav"), Fixture("text.txt")});
    // The loader is shared by the process, so the libraries are brought back before the checks. A
    // failed assertion further down then cannot leave later tests without them.
    ASSERT_TRUE(form->Files().Probe().LoadLibraries(""));

    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(RowsFollowEntries());
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs->Messages[0].Text, "LibAVFormat not loaded.");
}

TEST(MainForm, AnEmptyProfileLibraryDisablesAdd)
{
    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    // A program folder without profiles.
    TlxUtils::OverrideProgramFileName(environment.Home().Path() + "program/convoy");
    // Built only after the program folder was changed, because the window looks for its profiles
    // during construction. The fixture would build it too early.
    TMainForm form;
    EXPECT_EQ(form.findChild<QComboBox*>("cbProfile")->count(), 0);
    EXPECT_FALSE(form.findChild<QAction*>("actFileAdd")->isEnabled());
    EXPECT_FALSE(form.findChild<QAction*>("actProfileSettings")->isEnabled());
    // Goes around the disabled command. With no profile to copy for the file, the call itself must
    // add nothing.
    form.AddFile(MediaFixtures::Path("tone.mp3"));
    EXPECT_EQ(form.Files().Count(), 0);
}

TEST_F(MainFormTest, ACommandTheDesktopCannotCarryOutSaysSo)
{
    // A desktop without handlers.
    struct TRefusingOpener : IShellOpener {
        // Answers every request with a refusal, so the commands run into the case where the
        // desktop opens nothing.
        bool Open(const std::string&) override { return false; }
    };
    TShellUtils::SetOpener(std::make_shared<TRefusingOpener>());
    const std::string helpFile = CONVOY_PROGRAM_DIR "/Language/English/convoy.html";
    const std::string output = form->findChild<QLineEdit*>("edtOutput")->text().toStdString();
    const struct {
        const char* action;
        std::string message;
    } cases[] = {
        {"actHelpHelp", "The help page '" + helpFile + "' cannot be opened."},
        {"actHelpQuickStartGuide", "The help page '" + helpFile + "' cannot be opened."},
        {"actOpenOutputFolder", "'" + output + "' cannot be opened: no program of the desktop took it."},
        // As shipped: no addresses.
        {"actHelpVisitProductHomePage", "No product home page is set for this build."},
        {"actHelpCheckForUpdates", "No update address is set for this build."},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so the count of one proves that this very command reported its
        // failure, and exactly once.
        dialogs->Messages.clear();
        Action(c.action)->trigger();
        ASSERT_EQ(dialogs->Messages.size(), 1u) << c.action;
        EXPECT_EQ(dialogs->Messages[0].Text.toStdString(), c.message) << c.action;
        EXPECT_EQ(dialogs->Messages[0].Owner, form.get()) << c.action;
    }
    // The opener is shared by the process, so the refusing one is taken out again for later tests.
    TShellUtils::SetOpener(nullptr);
}

TEST_F(MainFormTest, ExitClosesTheWindowsOfTheirOwn)
{
    form->show();
    auto* news = new QWidget(nullptr);  // as the news window: no owner
    // Makes the closing visible to the test: the widget is deleted when closed, and the guarded
    // pointer below turns null.
    news->setAttribute(Qt::WA_DeleteOnClose);
    news->show();
    QPointer<QWidget> watched(news);
    Action("actFileExit")->trigger();
    EXPECT_FALSE(form->isVisible());
    // Qt deletes such a widget later from the event loop, so the check has to serve events, while
    // the window's own hiding is seen at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
}

TEST(MainForm, HelpOpensThePagesOfTheLanguage)
{
    for (const std::string language : {"English", "German"}) {
        TGuiTestEnvironment environment;
        // The language is chosen before the window is built, and each round has an environment of
        // its own so that nothing carries over.
        environment.UseLanguage(language + ".lng");
        TScopedShellRecorder shell;
        TMainForm form;
        form.findChild<QAction*>("actHelpHelp")->trigger();
        form.findChild<QAction*>("actHelpQuickStartGuide")->trigger();
        ASSERT_EQ(shell.Opened().size(), 2u) << language;
        EXPECT_EQ(shell.Opened()[0], CONVOY_PROGRAM_DIR "/Language/" + language + "/about.html");
        EXPECT_EQ(shell.Opened()[1], CONVOY_PROGRAM_DIR "/Language/" + language + "/GettingStarted.html");
        EXPECT_EQ(form.findChild<QAction*>("actHelpHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    }
}

TEST(MainForm, InGermanEveryCaptionIsTranslatedAndTheLinksAreCentred)
{
    TGuiTestEnvironment environment;
    environment.UseLanguage("German.lng");
    TMainForm form;
    // The two names given last are left out of the comparison. The expected result is not empty:
    // the window itself is still reported, because its title stays the same in all languages.
    EXPECT_EQ(UntranslatedCaptions(&form, ShippedLanguageFile("German.lng"), {"btnOutputBrowse", "cbProfile"}),
              std::vector<std::string>({"MainForm"}));  // the title is the product's name
    EXPECT_EQ(form.findChild<QAction*>("actFileStart")->iconText(), "Konvertierung starten");
    EXPECT_EQ(form.findChild<QAction*>("actEditRemoveConverted")->text(), "&Konvertierte Dateien entfernen");
    EXPECT_EQ(form.findChild<QTreeView*>("lvFiles")->model()->headerData(1, Qt::Horizontal).toString(), "Dauer");
    EXPECT_EQ(form.findChild<QWidget*>("cbProfile")->accessibleName(), "Profil:");
    // The open dialog's kinds of files.
    TScopedFakeDialogs dialogs;
    // No answer is queued, so the picker is cancelled and only its filter is recorded.
    form.findChild<QAction*>("actFileAdd")->trigger();
    ASSERT_EQ(dialogs->Filters.size(), 1u);
    // Names and patterns alternate: even indexes hold names and odd ones patterns. Index 2 is
    // therefore the second name, and the last name stands just before the final pattern.
    const QStringList filter = dialogs->Filters[0].split('|');
    EXPECT_EQ(filter[0], "Video-/Audio-/Bilddateien");
    EXPECT_EQ(filter[2], "Videodateien");
    EXPECT_EQ(filter.last(), "*.*");
    EXPECT_EQ(filter[filter.size() - 2], "Alle Dateien");

    const QWidget* separator = form.findChild<QWidget*>("sep");
    // The links are centred in the space between the separator's right edge and the parent's. With
    // an edge at 500, a parent 760 wide and a label 100 wide, x is 500 + (760 - 600) / 2 = 580.
    const int right = separator->x() + separator->width();
    for (const char* name : {"lblQuickStartGuide", "lblVisitProductHomePage"}) {
        const auto* label = form.findChild<QLabel*>(name);
        // A label wider than its text would be centred as a widget while the words sat off to one
        // side, so its width must equal its size hint.
        EXPECT_EQ(label->width(), label->sizeHint().width()) << name;
        EXPECT_EQ(label->x(), right + (label->parentWidget()->width() - (right + label->width())) / 2) << name;
    }
}
