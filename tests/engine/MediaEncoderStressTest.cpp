// The encoding component under load: stop, pause and resume racing tasks that
// end, start and hand work to the main thread. Each case repeats a short run
// many times; a hang ends the program at once instead of at the test's time
// limit. Run under the thread checker, they must stay silent as well.

#include "EncoderRecorder.h"
#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MediaEncoder.h"
#include "media/FFmpegLogger.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Aborts the test program when it is not disarmed in time.
class TWatchdog {
public:
    explicit TWatchdog(const char* what) : FWhat(what), FThread([this] { Watch(); }) {}
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FLock);
            FDisarmed = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

private:
    void Watch()
    {
        std::unique_lock lock(FLock);
        if (!FChanged.wait_for(lock, std::chrono::minutes(2), [this] { return FDisarmed; })) {
            std::fprintf(stderr, "%s hangs\n", FWhat);
            std::abort();
        }
    }

    const char* FWhat;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDisarmed = false;
    std::thread FThread;
};

std::string TinyWav()  // 50 ms: a task ends almost as soon as it starts
{
    return MediaFixture("tiny.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.05", "-ac",
                                     "1", "-c:a", "pcm_s16le"});
}

std::string SmallVideo()  // 2 s of 64x48 pictures at 25 per second
{
    return MediaFixture("stress.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=2", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Each task reported exactly once, then the end of the run came.
void ExpectOneEndPerTask(const std::vector<TEndEvent>& ends, int tasks)
{
    ASSERT_EQ(ends.size(), static_cast<size_t>(tasks + 1));
    for (int i = 0; i < tasks; ++i) {
        EXPECT_EQ(ends[static_cast<size_t>(i)].Index, i);
        EXPECT_FALSE(ends[static_cast<size_t>(i)].Exception) << ends[static_cast<size_t>(i)].Message;
    }
    EXPECT_EQ(ends.back(), EndOfRun);
}

class MediaEncoderStress : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }

    void Queue(TMediaEncoder& encoder, const std::string& input, const std::string& name, TOutputOptions out)
    {
        const int index = encoder.QueueInput(input);
        ASSERT_GE(index, 0) << encoder.LastErrMsg();
        ASSERT_TRUE(encoder.AssignOutput(index, Folder.Path() + name, &out)) << encoder.LastErrMsg();
    }

    TempFolder Folder;
};

}  // namespace

// StopAll meets tasks that are ending and starting the next one: from the
// thread of an end event (while the ending worker is still at work) and from
// the test's thread after a varying number of ends, one and two at a time.
TEST_F(MediaEncoderStress, StopAllRacesEndingTasks)
{
    const TWatchdog watchdog("StopAll racing ending tasks");
    constexpr int Tasks = 5;
    TOutputOptions out;
    out.AudioCodec = "pcm_s16le";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TRecorder recorder;
        {
            TMediaEncoder encoder;
            recorder.Attach(encoder);
            const bool fromEvent = round % 2 == 0;
            const size_t stopAfter = static_cast<size_t>(round / 2 % 4);
            if (fromEvent) {
                const TTerminateEvent recorded = encoder.OnTerminate;
                encoder.OnTerminate = [&encoder, recorded](int index, bool finished, bool exception,
                                                           const std::string& message, TFailureCause cause) {
                    if (index == 0)
                        encoder.StopAll(true);
                    recorded(index, finished, exception, message, cause);
                };
            }
            for (int i = 0; i < Tasks; ++i)
                Queue(encoder, TinyWav(), "stop" + std::to_string(i) + ".wav", out);
            encoder.StartTasks(1 + round % 3 / 2);
            if (!fromEvent) {
                ASSERT_TRUE(recorder.WaitFor([stopAfter](const TRecorded& r) { return r.Ends.size() >= stopAfter; }));
                encoder.StopAll(true);
            }
            ASSERT_TRUE(recorder.WaitForEndOfRun(Tasks + 1));
            encoder.DiscardAllTasks();
        }
        ExpectOneEndPerTask(recorder.SortedEnds(), Tasks);
    }
}

// Pause, resume and stop against running tasks whose workers hand preview
// pictures and log lines to this thread, which serves them while it waits.
TEST_F(MediaEncoderStress, PauseResumeAndStopWhileWorkersHandOver)
{
    const TWatchdog watchdog("pause, resume and stop with hand-overs");
    constexpr int Tasks = 4;
    TSyncCall::RegisterMainThread(nullptr);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> handOvers{0};
    std::atomic<int> offMain{0};
    const auto handedOver = [&] {
        ++handOvers;
        if (std::this_thread::get_id() != mainThread)
            ++offMain;
    };
    FFLogger().SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string&) { handedOver(); });
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool stop = round % 2 == 1;
        TRecorder recorder;
        {
            TMediaEncoder encoder;
            recorder.Attach(encoder);
            encoder.OnPreviewBitmap = [&](int, const TBitmap&, int, int64_t) { handedOver(); };
            encoder.SetPreviewBitmap(true);
            encoder.SetProgressInterval(100);
            for (int i = 0; i < Tasks; ++i)
                Queue(encoder, SmallVideo(), "pause" + std::to_string(i) + ".avi", out);
            encoder.StartTasks(2);
            for (int step = 0; !recorder.EndOfRunSeen(Tasks + 1); ++step) {
                encoder.PauseAll();
                TSyncCall::WaitWhileServing([] { return false; }, std::chrono::milliseconds(1 + step % 3));
                encoder.ResumeAll();
                TSyncCall::WaitWhileServing([] { return false; }, std::chrono::milliseconds(2));
                if (stop && step == 5 * round)
                    encoder.StopAll(true);
            }
            encoder.DiscardAllTasks();
        }
        const std::vector<TEndEvent> ends = recorder.SortedEnds();
        ExpectOneEndPerTask(ends, Tasks);
        for (int i = 0; i < Tasks && !stop; ++i)
            EXPECT_TRUE(ends[static_cast<size_t>(i)].Finished) << i;
    }
    FFLogger().SetOnLog(nullptr);
    TSyncCall::UnregisterMainThread();
    EXPECT_GT(handOvers, 0);
    EXPECT_EQ(offMain, 0);
}
