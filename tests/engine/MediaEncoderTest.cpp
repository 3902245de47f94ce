// The encoding component: queuing, starting, pausing, stopping and the
// events of its tasks.

#include "EncoderRecorder.h"
#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MediaEncoder.h"
#include "media/FFmpegLoader.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// With the input option "re=1" a task on this file lasts about a second, long enough to be paused
// or to overlap another. Without it the task is over almost at once.
std::string ShortWav()  // 1 s
{
    return MediaFixture("short.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", "-ac",
                                      "1", "-c:a", "pcm_s16le"});
}

// Each test gets an encoder of its own whose events go to Recorder. Folder is declared first and
// so destroyed last: it outlives the encoder that writes into it.
class MediaEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadEngineLibraries();
        // The handlers are set before a test can start a task, so no event is missed. A test that
        // assigns OnProgress itself replaces the recorder's handler unless it forwards the call.
        Recorder.Attach(Encoder);
    }

    // A task from `input` to "<name>.mp3" in the temp folder.
    int Queue(const std::string& input, const std::string& name, const std::string& inputOptions = "")
    {
        TInputOptions in;
        in.ExtOptions = inputOptions;
        const int index = Encoder.QueueInput(input, &in);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning int does not allow.
        EXPECT_GE(index, 0) << Encoder.LastErrMsg();
        TOutputOptions out;
        out.AudioCodec = "libmp3lame";
        out.AudioBitrate = 64000;
        EXPECT_TRUE(Encoder.AssignOutput(index, Folder.Path() + name + ".mp3", &out)) << Encoder.LastErrMsg();
        return index;
    }

    TempFolder Folder;
    TMediaEncoder Encoder;
    TRecorder Recorder;
};

}  // namespace

TEST(MediaEncoderProperties, ProgressIntervalIsAtLeast100)
{
    TMediaEncoder encoder;
    EXPECT_EQ(encoder.ProgressInterval(), 500);
    encoder.SetProgressInterval(50);
    // 50 lies below the floor and is raised to 100, while 101 below is kept as given.
    EXPECT_EQ(encoder.ProgressInterval(), 100);
    encoder.SetProgressInterval(101);
    EXPECT_EQ(encoder.ProgressInterval(), 101);
    EXPECT_EQ(encoder.ThreadPriority(), tpNormal);
    EXPECT_EQ(TMediaEncoder::Version(), "1.0");
}

// StartTasks takes the number of tasks to run at a time. With 1, the next task may start only
// after the one before it is through.
TEST_F(MediaEncoderTest, OneAtATimeInIndexOrderThenTheEndOfRun)
{
    for (int i = 0; i < 3; ++i)
        Queue(ShortWav(), "one" + std::to_string(i));
    Encoder.StartTasks(1);
    // Four events: one for each of the three tasks and one for the end of the run.
    ASSERT_TRUE(Recorder.WaitForEndOfRun(4));
    Encoder.DiscardAllTasks();
    const std::vector<TEndEvent> ends = Recorder.SortedEnds();
    const std::vector<TEndEvent> expected = {
        {0, true, false, "", {}}, {1, true, false, "", {}}, {2, true, false, "", {}}, EndOfRun};
    // Comparing end events ignores the thread and the cause, so the empty thread ids in the
    // expected list do not matter.
    EXPECT_EQ(ends, expected);
    // Each task ran (and reported) before the next one started. Progress
    // comes from the workers in order; end events come from threads of their
    // own and may overtake each other.
    EXPECT_EQ(Recorder.Recorded().Sequence, (std::vector<std::string>{"progress0", "progress1", "progress2"}));
    // The files are probed as well, since an event alone does not prove that something playable
    // was written. MP3 stores whole frames and encoder padding, hence the tolerance in the length.
    for (int i = 0; i < 3; ++i) {
        const TProbed probed = ProbeMedia(Folder.Path() + "one" + std::to_string(i) + ".mp3");
        ASSERT_TRUE(probed.Ok);
        EXPECT_NEAR(probed.Duration, 1.0, 0.2);
    }
}

TEST_F(MediaEncoderTest, TwoAtATimeStartTheThirdWhenOneEnds)
{
    // Rate emulation keeps the first two busy for a second each.
    Queue(ShortWav(), "two0", "re=1");
    Queue(ShortWav(), "two1", "re=1");
    Queue(ShortWav(), "two2");
    // At the default of 500 ms a task of one second would report too rarely to show the two taking
    // turns.
    Encoder.SetProgressInterval(100);
    Encoder.StartTasks(2);
    ASSERT_TRUE(Recorder.WaitForEndOfRun(4));
    Encoder.DiscardAllTasks();
    const std::vector<std::string> sequence = Recorder.Recorded().Sequence;
    // The position of the first such entry, or the size of the list when there is none. A missing
    // "progress1" therefore fails the first check below, because no last position reaches the
    // size.
    const auto first = [&sequence](const std::string& item) {
        return std::find(sequence.begin(), sequence.end(), item) - sequence.begin();
    };
    // The position of the last such entry, or -1 when there is none. In {progress0, progress1,
    // progress0, progress2} the reverse search for progress0 stops one step from the end, so
    // rend() minus it is 3, and less 1 gives index 2.
    const auto last = [&sequence](const std::string& item) {
        return sequence.rend() - std::find(sequence.rbegin(), sequence.rend(), item) - 1;
    };
    // The first two reported in turns; the third started after one of them
    // had made its final report.
    EXPECT_LT(first("progress1"), last("progress0"));
    EXPECT_LT(first("progress0"), last("progress1"));
    EXPECT_GT(first("progress2"), std::min(last("progress0"), last("progress1")));
    EXPECT_EQ(Recorder.SortedEnds().size(), 4u);
}

// With 0 tasks at a time, StartTasks runs the whole list on the caller's thread and returns after
// the last event. That is why this test, like the others that pass 0, reads the recorder without
// waiting.
TEST_F(MediaEncoderTest, SynchronousRunDeliversEverythingOnTheCallingThread)
{
    Queue(ShortWav(), "sync0");
    Queue(ShortWav(), "sync1");
    Encoder.StartTasks(0);
    const std::vector<TEndEvent> ends = Recorder.SortedEnds();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends.back(), EndOfRun);
    // The thread has to be checked field by field, because operator== leaves it out.
    for (const TEndEvent& e : ends)
        EXPECT_EQ(e.Thread, std::this_thread::get_id());
    for (const std::thread::id& id : Recorder.Recorded().ProgressThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MediaEncoderRun, AnEmptyListStartsNothing)
{
    // Declared outside the block so that it outlives the encoder: an event delivered while the
    // encoder is being destroyed would still find its recorder.
    TRecorder recorder;
    {
        TMediaEncoder encoder;
        recorder.Attach(encoder);
        encoder.StartTasks(0);
        encoder.StartTasks(1);
    }  // the component waits for any event thread it started
    // Not even an end-of-run event may come, in either the synchronous or the threaded mode.
    EXPECT_TRUE(recorder.SortedEnds().empty());
}

// The missing output is not refused by StartTasks itself. It arrives as the task's own end event
// with the exception flag set, and the run still closes with its normal end event.
TEST_F(MediaEncoderTest, ATaskNeedsAnOutput)
{
    ASSERT_EQ(Encoder.QueueInput(ShortWav()), 0);
    Encoder.StartTasks(0);
    const std::vector<TEndEvent> expected = {
        {0, false, true, "At least one output file must be specified", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
}

TEST_F(MediaEncoderTest, QueueInputFailureKeepsTheText)
{
    const std::string missing = Folder.Path() + "none.wav";
    // A refused input takes no index and leaves no half-made task behind, so the count stays at 0.
    EXPECT_EQ(Encoder.QueueInput(missing), -1);
    EXPECT_EQ(Encoder.LastErrMsg(), missing + ": no such file or directory");
    EXPECT_EQ(Encoder.TaskCount(), 0);
    // A valid task is needed first, so that the failure of AssignOutput below can only come from
    // the unknown format.
    Queue(ShortWav(), "bad");
    TOutputOptions out;
    out.FileFormat = "no-such-format";
    EXPECT_FALSE(Encoder.AssignOutput(0, Folder.Path() + "x.bad", &out));
    EXPECT_EQ(Encoder.LastErrMsg(), "Unknown output format: no-such-format");
    Encoder.DiscardAllTasks();
    // Discarding the tasks also clears the error text left by the failed call.
    EXPECT_EQ(Encoder.LastErrMsg(), "");
}

// Stopped tasks report neither finished nor exception, which sets them apart from failed ones.
// Tasks that never started must report as well, so a host gets one event per task whatever
// happens.
TEST_F(MediaEncoderTest, StopAllEndsTheRunningTaskAndTheWaitingOnes)
{
    for (int i = 0; i < 3; ++i)
        Queue(StereoWav(), "stop" + std::to_string(i), "re=1");
    Encoder.SetProgressInterval(100);
    Encoder.StartTasks(1);
    // Stopping before the first progress report could catch the run with no task at work yet. This
    // wait makes sure that one really is running.
    ASSERT_TRUE(Recorder.WaitFor([](const TRecorded& r) { return r.ProgressCount > 0; }));
    Encoder.StopAll(true);
    ASSERT_TRUE(Recorder.WaitForEndOfRun(4));
    const std::vector<TEndEvent> expected = {
        {0, false, false, "", {}}, {1, false, false, "", {}}, {2, false, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
    Encoder.DiscardAllTasks();
    // Neither the stopped task nor the ones that never started leave a file.
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{});
}

// An existing output must survive until its replacement is complete. The first half stops the run
// before the overwriting task starts, and the second half lets the same task run to its end.
TEST_F(MediaEncoderTest, AnExistingFileIsReplacedOnlyByACompleteOne)
{
    // The second task would overwrite a file; the run is stopped before that
    // task starts.
    Queue(StereoWav(), "first", "re=1");
    // The name matches the path that Queue builds from "second", so the task queued next targets
    // this very file.
    const std::string existing = Folder.Write("second.mp3", "the old file");
    Queue(ShortWav(), "second");
    Encoder.SetProgressInterval(100);
    Encoder.StartTasks(1);
    ASSERT_TRUE(Recorder.WaitFor([](const TRecorded& r) { return r.ProgressCount > 0; }));
    Encoder.StopAll(true);
    ASSERT_TRUE(Recorder.WaitForEndOfRun(3));
    Encoder.DiscardAllTasks();
    // Only the old file is left, which also shows that the stopped first task removed its partial
    // output.
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"second.mp3"});
    EXPECT_EQ(TempFolder::Read(existing), "the old file");

    // Run to its end, the task replaces the file.
    TRecorder again;
    // Attach replaces both handlers, so the second run is recorded in `again` alone and the first
    // run's events cannot mix with it. After the discard, indices start at 0 again.
    again.Attach(Encoder);
    Queue(ShortWav(), "second");
    Encoder.StartTasks(0);
    EXPECT_EQ(again.SortedEnds(), (std::vector<TEndEvent>{{0, true, false, "", {}}, EndOfRun}));
    EXPECT_NEAR(ProbeMedia(existing).Duration, 1.0, 0.2);
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"second.mp3"});
}

// The process's limit on open files is lowered below the number of tasks. A component that kept
// files open from queuing on would run out of handles while the list is still being built.
TEST_F(MediaEncoderTest, ABatchOfThousandsNeedsNoFileHandlePerWaitingTask)
{
    // Far fewer handles than tasks: a waiting task holds none.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lowered = saved;
    // Taking the minimum never raises the limit: 1024 becomes 256, while 128 stays 128. The hard
    // limit is left alone, so the soft one can be put back without privileges.
    lowered.rlim_cur = std::min<rlim_t>(256, saved.rlim_cur);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // A failed ASSERT returns from the middle of the test. The destructor restores the limit on
    // that path too, so later tests in this process do not inherit the low one.
    struct TRestore {
        rlimit Limit;
        ~TRestore() { setrlimit(RLIMIT_NOFILE, &Limit); }
    } restore{saved};

    const std::string tiny = MediaFixture("tiny.wav", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.02",
                                                       "-c:a", "pcm_u8"});
    const std::string sources = Folder.Path() + "in/";
    const std::string outputs = Folder.Path() + "out/";
    std::filesystem::create_directories(sources);
    std::filesystem::create_directories(outputs);
    constexpr int count = 2000;
    // Each task gets a source file of its own, so a handle kept for one input could not be shared
    // with another.
    for (int i = 0; i < count; ++i)
        std::filesystem::copy_file(tiny, sources + std::to_string(i) + ".wav");
    for (int i = 0; i < count; ++i) {
        const std::string source = sources + std::to_string(i) + ".wav";
        // Both calls are asserted, so the test ends at the first file that cannot be opened and
        // does not print thousands of follow-up failures.
        ASSERT_EQ(Encoder.QueueInput(source), i) << Encoder.LastErrMsg();
        ASSERT_TRUE(Encoder.AssignOutput(i, outputs + std::to_string(i) + ".wav")) << Encoder.LastErrMsg();
    }
    Encoder.StartTasks(0);
    const std::vector<TEndEvent> ends = Recorder.SortedEnds();
    ASSERT_EQ(ends.size(), count + 1u);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(ends[static_cast<size_t>(i)].Finished) << i << ": " << ends[static_cast<size_t>(i)].Message;
    // Counts the outputs on disk, independently of the events.
    EXPECT_EQ(FilesIn(outputs).size(), static_cast<size_t>(count));
}

// ResumeAll is left out on purpose: the stop alone has to wake the paused worker. If it did not,
// the wait for the end of the run would give up after a minute and fail.
TEST_F(MediaEncoderTest, StoppingAPausedTaskEndsIt)
{
    Queue(StereoWav(), "paused", "re=1");
    Encoder.SetProgressInterval(100);
    Encoder.StartTasks(1);
    ASSERT_TRUE(Recorder.WaitFor([](const TRecorded& r) { return r.ProgressCount > 0; }));
    Encoder.PauseAll();
    Encoder.StopAll(true);
    ASSERT_TRUE(Recorder.WaitForEndOfRun(2));
    const std::vector<TEndEvent> expected = {{0, false, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
}

TEST_F(MediaEncoderTest, PauseWritesNothingAndResumeCompletesTheFile)
{
    Queue(ShortWav(), "resumed", "re=1");
    Encoder.SetProgressInterval(100);
    Encoder.StartTasks(1);
    ASSERT_TRUE(Recorder.WaitFor([](const TRecorded& r) { return r.ProgressCount > 0; }));
    Encoder.PauseAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a packet in flight may still finish
    // Taken only after the delay above, so a report already under way when the pause came is part
    // of the baseline.
    const int countAtPause = Recorder.Progress();
    // Until it is complete, the output is written under a name of its own.
    const std::vector<std::string> writing = FilesIn(Folder.Path());
    // Asserted, because writing[0] is read right after it.
    ASSERT_EQ(writing.size(), 1u);
    EXPECT_NE(writing[0], "resumed.mp3");
    const auto sizeAtPause = std::filesystem::file_size(Folder.Path() + writing[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // 400 ms is four progress intervals. A task still running would have reported and written in
    // that time.
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() + writing[0]), sizeAtPause);
    EXPECT_EQ(Recorder.Progress(), countAtPause);
    Encoder.ResumeAll();
    ASSERT_TRUE(Recorder.WaitForEndOfRun(2));
    const std::vector<TEndEvent> expected = {{0, true, false, "", {}}, EndOfRun};
    // The pause leaves no trace in the events: the task ends as finished, exactly as without it.
    EXPECT_EQ(Recorder.SortedEnds(), expected);
    Encoder.DiscardAllTasks();
    const TProbed probed = ProbeMedia(Folder.Path() + "resumed.mp3");
    ASSERT_TRUE(probed.Ok);
    EXPECT_NEAR(probed.Duration, 1.0, 0.2);
}

TEST_F(MediaEncoderTest, ATaskEndingWhilePausedStartsTheNextOnePaused)
{
    Queue(ShortWav(), "ending0");
    Queue(ShortWav(), "ending1");
    // No report before the last one, which a task makes after its flush:
    // the pause arrives while the first task is ending.
    Encoder.SetProgressInterval(24 * 3600 * 1000);
    // Copied before OnProgress is overwritten, so the new handler can pass each report on to the
    // recorder. Without the copy the recorder would see no progress and the checks on Sequence
    // would prove nothing.
    const TProgressEvent recorded = Encoder.OnProgress;
    Encoder.OnProgress = [&](int index, int frame, int fps, int current, float quality, float rate, int64_t size,
                             int total) {
        // The pause is set inside the report, before the worker can go on. It is therefore in
        // force by the time the first task ends and the second is started.
        if (index == 0)
            Encoder.PauseAll();
        recorded(index, frame, fps, current, quality, rate, size, total);
    };
    Encoder.StartTasks(1);
    // The first task must still end although everything is paused, as its work was already done.
    ASSERT_TRUE(Recorder.WaitFor([](const TRecorded& r) { return !r.Ends.empty(); }));
    // The second task has been started paused: it writes nothing.
    EXPECT_FALSE(Recorder.WaitFor(
        [](const TRecorded& r) { return r.Ends.size() > 1 || r.Sequence.size() > 1; },
        std::chrono::milliseconds(700)));
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "ending1.mp3") &&
                 std::filesystem::file_size(Folder.Path() + "ending1.mp3") > 0);
    // One resume must be enough to release a task that was paused from its start.
    Encoder.ResumeAll();
    ASSERT_TRUE(Recorder.WaitForEndOfRun(3));
    const std::vector<TEndEvent> expected = {{0, true, false, "", {}}, {1, true, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
    Encoder.DiscardAllTasks();
    EXPECT_TRUE(ProbeMedia(Folder.Path() + "ending1.mp3").Ok);
}

// The worker gives the lock back only after its SyncCall has returned, and that call needs the
// main thread. If the main thread merely blocked on the lock, each would wait for the other for
// good.
TEST_F(MediaEncoderTest, TheMainThreadServesHandOversWhileItWaitsForTheCodecLock)
{
    // A worker holds the codec lock while it hands a log line to the main
    // thread; the main thread queues an input (stream analysis) and runs a
    // task (codec opening) meanwhile.
    TSyncCall::RegisterMainThread(nullptr);
    // The two passes build on each other: "queue" adds the task that "run" then executes, so their
    // order matters.
    for (const std::string step : {"queue", "run"}) {
        SCOPED_TRACE(step);
        // Atomic because both threads use it at the same time. `served` can be a plain bool, since
        // this thread reads it only after join().
        std::atomic<bool> holding = false;
        bool served = false;
        std::thread worker([&] {
            const TCodecLock codecs = LockCodecs();
            holding = true;
            SyncCall([&] { served = true; });
        });
        // Without this wait the main thread could take the lock first, and the test would pass
        // without any contention.
        while (!holding)
            std::this_thread::yield();
        if (step == "queue")
            Queue(ShortWav(), "codecs");
        else
            Encoder.StartTasks(0);
        worker.join();
        EXPECT_TRUE(served);
    }
    // The registration is made by a static call and is not tied to this fixture, so it has to be
    // undone here.
    TSyncCall::UnregisterMainThread();
    const std::vector<TEndEvent> expected = {{0, true, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
}

TEST_F(MediaEncoderTest, DiscardTaskRenumbersTheRest)
{
    for (int i = 0; i < 3; ++i)
        Queue(ShortWav(), "discard" + std::to_string(i));
    // A discarded task reports nothing: its index is the next task's now.
    Encoder.DiscardTask(0);
    EXPECT_EQ(Encoder.TaskCount(), 2);
    EXPECT_TRUE(Recorder.Recorded().Ends.empty());
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "discard0.mp3"));
    // Two tasks are left, with indices 0 and 1, so the former last index 2 is now out of range and
    // throws.
    EXPECT_THROW(Encoder.DiscardTask(2), std::out_of_range);
    Encoder.StartTasks(0);
    // Indices 0 and 1 now belong to the tasks that write discard1.mp3 and discard2.mp3, which the
    // probes below confirm.
    const std::vector<TEndEvent> expected = {{0, true, false, "", {}}, {1, true, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
    EXPECT_TRUE(ProbeMedia(Folder.Path() + "discard1.mp3").Ok);
    EXPECT_TRUE(ProbeMedia(Folder.Path() + "discard2.mp3").Ok);
}

TEST_F(MediaEncoderTest, DiscardingTheOnlyTaskEndsNoRunBeforeTheNextIsQueued)
{
    // A host that refuses the first file discards its task, then queues the
    // next one: nothing may say that the run ended or that a task failed.
    Encoder.DiscardTask(Queue(ShortWav(), "refused"));
    EXPECT_TRUE(Recorder.Recorded().Ends.empty());
    Queue(ShortWav(), "next");
    Encoder.StartTasks(1);
    // Two events in all, one task and one end of run. A stray event from the discarded task would
    // show up in the comparison below.
    ASSERT_TRUE(Recorder.WaitForEndOfRun(2));
    Encoder.DiscardAllTasks();
    const std::vector<TEndEvent> expected = {{0, true, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
}

// Causes reach a host in two ways: through LastErrCause when a set-up call refuses, and as an
// argument of the terminate event when a task fails in the run. Both are checked here.
TEST_F(MediaEncoderTest, EveryFailureCarriesItsCause)
{
    const std::string silentVideo =
        MediaFixture("silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // Its sound stream holds no packet, so it has no rate or channels and
    // the engine leaves it out: nothing remains for a sound output.
    const std::string soundless =
        MediaFixture("soundless.ts", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-f", "lavfi",
                                      "-i", "sine=duration=1", "-map", "0", "-map", "1", "-c:v", "mpeg2video", "-c:a",
                                      "mp2", "-frames:a", "0"});
    const std::string notMedia = Folder.Path() + "notes.wav";
    std::ofstream(notMedia) << "not a sound file";
    // Refused at set-up: LastErrMsg and LastErrCause.
    EXPECT_LT(Encoder.QueueInput(notMedia), 0);
    EXPECT_EQ(Encoder.LastErrCause(), TFailureCause::Damaged);
    {
        // The same task serves for two refused outputs in a row: a failed AssignOutput leaves the
        // task in place for another attempt.
        const int index = Encoder.QueueInput(ShortWav());
        TOutputOptions dv;
        // A DV target needs a picture rate, which a source with sound only cannot supply. The
        // cause names that lack of video, while the message keeps the engine's own wording.
        dv.ExtOptions = "target=dv";
        EXPECT_FALSE(Encoder.AssignOutput(index, Folder.Path() + "sound.dv", &dv));
        EXPECT_EQ(Encoder.LastErrMsg(), "frame_rate is invalid.");
        EXPECT_EQ(Encoder.LastErrCause(), TFailureCause::NoVideo);
        TOutputOptions unknown;
        unknown.AudioCodec = "no-such-encoder";
        EXPECT_FALSE(Encoder.AssignOutput(index, Folder.Path() + "sound.mp3", &unknown));
        EXPECT_EQ(Encoder.LastErrCause(), TFailureCause::UnsupportedCodec);
        // Removed so that the tasks queued below start at index 0 and ends[i] belongs to runs[i].
        Encoder.DiscardTask(index);
    }
    // Failed in the run: the terminate event.
    const struct {
        std::string Source;
        std::string Output;
        TFailureCause Cause;
    } runs[] = {
        {silentVideo, Folder.Path() + "silent.mp3", TFailureCause::NoSound},
        {soundless, Folder.Path() + "soundless.mp3", TFailureCause::Damaged},
        {ShortWav(), Folder.Path() + "no-such-folder/out.mp3", TFailureCause::FolderMissing},
        {ShortWav(), Folder.Path() + "fine.mp3", TFailureCause::None},
    };
    for (const auto& run : runs) {
        TInputOptions in;
        // Leaves out the pictures of the source, so a video file without usable sound has nothing
        // left to convert.
        in.ExtOptions = "vn=1";
        const int index = Encoder.QueueInput(run.Source, &in);
        ASSERT_GE(index, 0) << Encoder.LastErrMsg();
        TOutputOptions out;
        out.AudioCodec = "libmp3lame";
        out.DisableVideo = true;  // as a sound profile asks
        // Set-up accepts all four, even the path in a folder that does not exist. Those failures
        // appear only when the task runs.
        ASSERT_TRUE(Encoder.AssignOutput(index, run.Output, &out)) << Encoder.LastErrMsg();
    }
    Encoder.StartTasks(0);
    const std::vector<TEndEvent> ends = Recorder.SortedEnds();
    ASSERT_EQ(ends.size(), std::size(runs) + 1);
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(i);
        // The cause has to be compared on its own, because operator== on end events leaves it out.
        EXPECT_EQ(ends[i].Cause, runs[i].Cause) << ends[i].Message;
        EXPECT_EQ(ends[i].Finished, runs[i].Cause == TFailureCause::None);
    }
    EXPECT_EQ(ends[0].Message, "Output file #0 does not contain any stream");
    EXPECT_EQ(ends[std::size(runs)], EndOfRun);
}

// On Linux each thread has its own nice value, so the handler, which runs on the worker, asks for
// the one of its own kernel thread id.
TEST_F(MediaEncoderTest, WorkersRunAtTheChosenPriority)
{
    // Outside the range of nice values, -20 to 19, so a handler that was never called cannot pass
    // for a result.
    std::atomic<int> niceness{-100};
    Encoder.OnProgress = [&niceness](int, int, int, int, float, float, int64_t, int) {
        errno = 0;
        niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    Encoder.SetThreadPriority(tpLower);
    Queue(ShortWav(), "nice");
    Encoder.StartTasks(1);
    ASSERT_TRUE(Recorder.WaitForEndOfRun(2));
    Encoder.DiscardAllTasks();
    // tpLower shows up as a nice value of 10 on the worker.
    EXPECT_EQ(niceness, 10);
    // The calling thread must keep its normal priority: the setting is meant for the workers
    // alone.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), 0);
}

// Both the input and the output name carry a space or letters outside ASCII, so opening, writing
// and the final rename to the real name all have to cope with them.
TEST_F(MediaEncoderTest, FileNamesBeyondAscii)
{
    const std::string input = Folder.Path() + "Eingabe äöü ✓.wav";
    std::filesystem::copy_file(ShortWav(), input);
    Queue(input, "Ausgabe ß");
    Encoder.StartTasks(0);
    EXPECT_EQ(Recorder.SortedEnds().front(), (TEndEvent{0, true, false, "", {}}));
    const TProbed probed = ProbeMedia(Folder.Path() + "Ausgabe ß.mp3");
    ASSERT_TRUE(probed.Ok);
    EXPECT_NEAR(probed.Duration, 1.0, 0.2);
}

// The run is synchronous, so the handler calls StopAll from inside StartTasks on the same thread.
// The call must neither lock up nor let the waiting tasks start.
TEST_F(MediaEncoderTest, StopAllFromAProgressHandlerOfASynchronousRun)
{
    for (int i = 0; i < 3; ++i)
        Queue(StereoWav(), "handler" + std::to_string(i), "re=1");
    Encoder.SetProgressInterval(100);
    bool stopped = false;
    Encoder.OnProgress = [this, &stopped](int, int, int, int, float, float, int64_t, int) {
        // Stops once, at the first report, even if the task reports again while it is ending.
        if (!stopped) {
            stopped = true;
            Encoder.StopAll(true);
        }
    };
    Encoder.StartTasks(0);
    // The waiting tasks are reported as stopped too, just as in a threaded run.
    const std::vector<TEndEvent> expected = {
        {0, false, false, "", {}}, {1, false, false, "", {}}, {2, false, false, "", {}}, EndOfRun};
    EXPECT_EQ(Recorder.SortedEnds(), expected);
}

// Sets options through the record's own fields and one through the option text, then checks the
// written file to see that they were applied.
TEST_F(MediaEncoderTest, OutputRecordFieldsReachTheFile)
{
    ASSERT_EQ(Encoder.QueueInput(StereoWav()), 0);
    TOutputOptions out;
    out.AudioCodec = "libmp3lame";
    out.AudioSampleRate = 22050;
    out.AudioChannels = 1;
    out.RecordingTimeMs = 1500;
    out.Info.Title = "Grüße";
    out.ExtOptions = "ab=64000";
    ASSERT_TRUE(Encoder.AssignOutput(0, Folder.Path() + "fields.mp3", &out)) << Encoder.LastErrMsg();
    // AssignOutput writes the output path back into the caller's record.
    EXPECT_EQ(out.FileName, Folder.Path() + "fields.mp3");
    std::vector<int> totals;
    Encoder.OnProgress = [&totals](int, int, int, int, float, float, int64_t, int total) { totals.push_back(total); };
    Encoder.StartTasks(0);
    ASSERT_FALSE(totals.empty());
    // The total in the progress reports follows the recording limit of 1500 ms, so a progress bar
    // reaches its end even when the source is longer.
    EXPECT_EQ(totals.back(), 1500);
    const TProbed probed = ProbeMedia(Folder.Path() + "fields.mp3");
    ASSERT_TRUE(probed.Ok);
    EXPECT_EQ(probed.First("audio")->SampleRate, 22050);
    EXPECT_EQ(probed.First("audio")->Channels, 1);
    EXPECT_NEAR(probed.Duration, 1.5, 0.2);
    // The title has letters outside ASCII, so it must pass through the tag and back unchanged.
    EXPECT_EQ(probed.Title, "Grüße");
}
