#include "ConvertingFormTestSupport.h"

#include "conversion/ConversionSchedule.h"
#include "conversion/MediaEncoderAdapter.h"
#include "support/MadeMedia.h"
#include "util/FileUtils.h"

#include <QJsonArray>
#include <QLabel>

#include <algorithm>
#include <fstream>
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
        return Built(std::make_unique<TConvertingForm>(list, &owner, TMediaEncoderAdapter::Create(), Settings()));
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

// Every queued file ends with a line of its own: one the probe cannot open,
// one whose output folder cannot be made (a path below a regular file, as
// the tests run as root and a folder without write access would not stop
// them), and one without the stream the profile asks for, beside one that
// converts; in each language.
TEST_F(ConvertingFormEngineTest, EveryQueuedFileEndsWithItsFateInTheList)
{
    struct TCase {
        const char* Language;
        const char* Finished;
        const char* Failed;
        // What the line under the list says for the damaged file, the silent
        // film and the file whose output folder cannot be made.
        const char* Damaged;
        const char* NoSound;
        const char* FolderMissing;
    };
    const TCase cases[] = {
        {"English.lng", "Finish", "Error", "The file cannot be read or is damaged.",
         "The file has no sound, which this profile needs.", "The output folder does not exist."},
        {"German.lng", "Fertig", "Fehler", "Die Datei lässt sich nicht lesen oder ist beschädigt.",
         "Die Datei hat keinen Ton, den dieses Profil braucht.", "Der Ausgabeordner existiert nicht."}};
    for (const TCase& c : cases) {
        environment.UseLanguage(c.Language);
        TempFolder folders;
        const std::string blocker = folders.Path() + "file";
        std::ofstream(blocker) << "not a folder";
        TToBeConvertedFileList files;
        files.Add(Source("tone.wav", "a.wav"), ShippedProfile("MP3.xml"));
        files.Add(Source("text.txt", "notes.txt"), ShippedProfile("MP3.xml"));
        files.Add(SourceFrom(SilentClip(), "b.mp4"), ShippedProfile("MP3.xml"));
        TToBeConvertedFileList blocked;
        blocked.Add(Source("tone.wav", "c.wav"), ShippedProfile("MP3.xml"));
        TConversionSettings unwritable = Settings();
        unwritable.OutputPath = [blocker] { return blocker + "/out/"; };
        const struct {
            TToBeConvertedFileList& Files;
            TConversionSettings Settings;
            std::vector<const char*> States;
            std::vector<const char*> Reasons;
        } runs[] = {{files, Settings(), {c.Finished, c.Failed, c.Failed}, {"", c.Damaged, c.NoSound}},
                    {blocked, unwritable, {c.Failed}, {c.FolderMissing}}};
        for (const auto& run : runs) {
            TConvertingForm form(run.Files, &owner, TMediaEncoderAdapter::Create(), run.Settings);
            form.show();
            QTRY_VERIFY_WITH_TIMEOUT(Button(form, "btnResumePause")->isHidden(), 120000);
            ASSERT_EQ(RowCount(form), static_cast<int>(run.States.size())) << c.Language;
            const QAbstractItemModel* model = List(form)->model();
            for (int line = 0; line < RowCount(form); ++line) {
                EXPECT_EQ(State(form, line), run.States[static_cast<size_t>(line)]) << c.Language << line;
                // A failed file's tip says why; a finished one's is its output.
                const QString tip = model->data(model->index(line, 3), Qt::ToolTipRole).toString();
                EXPECT_FALSE(tip.isEmpty()) << c.Language << line;
                EXPECT_EQ(TFileUtils::FileExists(tip.toStdString()), State(form, line) == c.Finished)
                    << c.Language << line;
                // The line under the list says why the selected file failed,
                // in the window's language; its tip keeps the engine's words.
                const char* reason = run.Reasons[static_cast<size_t>(line)];
                if (*reason == '\0')
                    continue;
                List(form)->setCurrentIndex(model->index(line, 0));
                const QLabel* label = form.findChild<QLabel*>(QStringLiteral("lblReason"));
                ASSERT_NE(label, nullptr);
                const QString name = model->data(model->index(line, 0)).toString();
                EXPECT_EQ(label->text(), name + QStringLiteral(": ") + QString::fromUtf8(reason)) << c.Language << line;
                EXPECT_EQ(label->toolTip(), tip) << c.Language << line;
            }
        }
    }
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

// Two tasks at once: both rows run side by side, pause holds both, and a
// resumed run converts every file completely; the bar never goes back. A
// second run is cancelled while both tasks run, and leaves no output.
TEST_F(ConvertingFormEngineTest, TwoTasksAtOnceRunPauseResumeAndCancelTogether)
{
    TConversionSettings settings = Settings();
    const TSchedule schedule = ChooseSchedule(3, 2, 2);
    settings.Jobs = schedule.Jobs;
    settings.CodecThreads = schedule.CodecThreads;
    ASSERT_EQ(settings.Jobs, 2);
    const auto running = [](const QWidget& form, int line) { return State(form, line).endsWith('%'); };
    const auto bothRunning = [&](const QWidget& form) { return running(form, 0) && running(form, 1); };
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"})
        list.Add(SourceFrom(MovieClip(12), name), ShippedProfile("MP4.xml"));
    {
        TConvertingForm form(list, &owner, TMediaEncoderAdapter::Create(), settings);
        std::vector<int> positions;
        QObject::connect(Bar(form), &QProgressBar::valueChanged, &form, [&](int value) { positions.push_back(value); });
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(bothRunning(form), 120000);
        EXPECT_EQ(State(form, 2), "Wait");
        QPushButton* pause = Button(form, "btnResumePause");
        Click(pause);
        ASSERT_EQ(pause->text(), "Resume");
        QTest::qWait(200);  // reports already on their way
        const QStringList held{State(form, 0), State(form, 1)};
        QTest::qWait(300);
        EXPECT_EQ((QStringList{State(form, 0), State(form, 1)}), held);
        Click(pause);
        QTRY_VERIFY_WITH_TIMEOUT(Ended(form), 120000);
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(State(form, line), "Finish") << line;
        EXPECT_EQ(Bar(form)->value(), Bar(form)->maximum());
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
            EXPECT_GT(Seconds(out.Path() + name), 11.5) << name;
    }
    TempFolder second;
    settings.OutputPath = [folder = second.Path()] { return folder; };
    {
        TConvertingForm form(list, &owner, TMediaEncoderAdapter::Create(), settings);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(bothRunning(form), 120000);
        dialogs->MessageAnswers.push_back(QMessageBox::Yes);
        Click(Button(form, "btnCancel"));
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_TRUE(fs::is_empty(second.Path()));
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
