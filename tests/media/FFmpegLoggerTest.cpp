/*
 * Sends messages through the library's av_log and the logger's own LogMessage and checks what
 * reaches the OnLog handler. The fixture loads the libraries, resets the level and installs a
 * handler that records each delivered line as a TEvent under a lock. Library messages pass the
 * level filter, are assembled into lines per thread and get a prefix that names their context.
 * Once a main thread is registered, lines from other threads are delivered on it, so a test that
 * waits for such threads must serve calls meanwhile.
 */
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "util/Assert.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One delivered line. ThreadID is the thread that logged it, as reported to the handler, whereas
// RanOn is the thread the handler itself ran on; the two differ when a line was carried over to
// the main thread.
struct TEvent {
    const void* Sender;
    uint32_t ThreadID;
    TLogLevel Level;
    std::string Text;
    std::thread::id RanOn;
};

// Something the libraries log about: a structure that starts with its class.
const char* FakeItemName(void*)
{
    return "fake";
}
AVClass MakeFakeClass()
{
    AVClass c{};
    c.class_name = "Fake";
    c.item_name = FakeItemName;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}
const AVClass FakeClass = MakeFakeClass();
// av_log receives an untyped context and reads an AVClass pointer from its very start, so no
// member may be placed before Class.
struct TFakeContext {
    const AVClass* Class = &FakeClass;
} Fake;

std::string Prefix()
{
    // The name comes from FakeItemName and the address is that of the context. The message follows
    // the bracket without a space.
    return FormatText("[fake @ %p]", static_cast<void*>(&Fake));
}

class FFmpegLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
        FFLogger().SetLogLevel(llInfo);
        // The handler captures the fixture and may run on different threads, hence the lock around
        // the list.
        FFLogger().SetOnLog([this](const void* sender, uint32_t threadID, TLogLevel level, const std::string& text) {
            std::lock_guard guard(lock);
            events.push_back({sender, threadID, level, text, std::this_thread::get_id()});
        });
    }
    void TearDown() override
    {
        // The logger outlives the fixture, so the handler that points into it is removed before
        // anything else.
        FFLogger().SetOnLog(nullptr);
        FFLogger().SetLogLevel(llInfo);
        FFLoader().UnloadLibs(ProbeLibraries);
    }

    std::vector<TEvent> Events()
    {
        // Returns a copy, so that the checks work on a list no later line can change.
        std::lock_guard guard(lock);
        return events;
    }

    std::mutex lock;
    std::vector<TEvent> events;
};

}  // namespace

TEST_F(FFmpegLoggerTest, BindingAVUtilInstallsTheSinkAtTheLibrarysLevel)
{
    ASSERT_NE(TFFLogger::Instance(), nullptr);
    EXPECT_EQ(TFFLogger::Instance(), &FFLogger());
    // The constructor must refuse a second logger, and the failed attempt must leave the first one
    // registered.
    try {
        TFFLogger second;
        FAIL() << "a second sink was created";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Allow creating only one instance of TFFLogger."), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(TFFLogger::Instance(), &FFLogger());
}

TEST_F(FFmpegLoggerTest, LevelsAreFilteredAndMapped)
{
    // At llInfo the verbose line is dropped while the warning and the error pass. The debug line
    // passes because the level is raised just before it, which makes three events in all.
    AVUtilLib.av_log(&Fake, AV_LOG_VERBOSE, "verbose\n");
    AVUtilLib.av_log(&Fake, AV_LOG_WARNING, "warning %d\n", 7);
    AVUtilLib.av_log(&Fake, AV_LOG_ERROR, "error\n");
    FFLogger().SetLogLevel(llDebug);
    AVUtilLib.av_log(nullptr, AV_LOG_DEBUG, "debug\n");
    const auto got = Events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Text, Prefix() + "warning 7");
    EXPECT_EQ(got[0].Level, llWarning);
    // Library lines name the logger as their sender, not the context given to av_log.
    EXPECT_EQ(got[0].Sender, &FFLogger());
    EXPECT_EQ(got[0].ThreadID, CurrentLogThreadID());
    EXPECT_EQ(got[1].Level, llError);
    EXPECT_EQ(got[2].Text, "debug");  // no context, no prefix
    EXPECT_EQ(got[2].Level, llDebug);
    // 48 is AV_LOG_DEBUG: the library's own level follows SetLogLevel.
    EXPECT_EQ(AVUtilLib.av_log_get_level(), 48);
}

TEST_F(FFmpegLoggerTest, MessagesAreAssembledIntoLines)
{
    // Text without a newline waits for the rest of its line. The prefix is added where a message
    // starts a new line, so "two" has none although "one" does, and "four", left pending, is
    // completed by the next call. A carriage return inside a line does not end it.
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "abc");
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "def\n");
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "one\ntwo\n");
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "three\nfour");
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "\r five\n");
    const auto got = Events();
    std::vector<std::string> texts;
    for (const auto& e : got)
        texts.push_back(e.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{Prefix() + "abcdef", Prefix() + "one", "two", Prefix() + "three",
                                               "four\r five"}));
}

TEST_F(FFmpegLoggerTest, OverlongMessagesAreCutAtTheLineBuffer)
{
    const std::string longText(5000, 'x');
    // Although no newline was sent, the cut ends the line, and the next message starts afresh with
    // its own prefix. The limit of 2047 characters includes the prefix.
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s", longText.c_str());
    AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s\n", "next");
    // The limit also covers a line built from parts: 1500 characters are pending, so 547 of the
    // second half still fit.
    const std::string pending(3000, 'p');
    AVUtilLib.av_log(nullptr, AV_LOG_INFO, "%s", pending.substr(0, 1500).c_str());
    AVUtilLib.av_log(nullptr, AV_LOG_INFO, "%s\n", pending.substr(1500).c_str());
    const auto got = Events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Text, Prefix() + longText.substr(0, 2047 - Prefix().size()));
    EXPECT_EQ(got[1].Text, Prefix() + "next");
    EXPECT_EQ(got[2].Text, pending.substr(0, 2047));
}

TEST_F(FFmpegLoggerTest, ThreadsAssembleTheirOwnLinesAndDeliverOnTheMainThread)
{
    TSyncCall::RegisterMainThread(nullptr);
    // The counter fixes the order of the four calls: a's first half (0 to 1), b's first half (1 to
    // 2), a's ending (2 to 3) and b's ending (3 to 4). With one pending line shared by both
    // threads, the texts would mix.
    std::atomic<int> step = 0;
    std::atomic<uint32_t> ids[2] = {0, 0};
    auto worker = [&](int me, const char* first, const char* second) {
        ids[me] = CurrentLogThreadID();
        // Both threads leave half a line pending before either completes one.
        while (step != me * 2)
            std::this_thread::yield();
        AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s", first);
        ++step;
        while (step != 2 + me)
            std::this_thread::yield();
        AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s\n", second);
        ++step;
    };
    std::thread a(worker, 0, "alpha-", "A");
    // b leaves its half line once a has left its own.
    std::thread b([&] {
        ids[1] = CurrentLogThreadID();
        while (step != 1)
            std::this_thread::yield();
        AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s", "beta-");
        ++step;
        while (step != 3)
            std::this_thread::yield();
        AVUtilLib.av_log(&Fake, AV_LOG_INFO, "%s\n", "B");
        ++step;
    });
    // Completed lines are delivered on this thread, so it must serve while the workers run.
    // Joining them first would block the very thread they wait for.
    EXPECT_TRUE(TSyncCall::WaitWhileServing([&] { return step == 4; }, std::chrono::seconds(60)));
    a.join();
    b.join();
    TSyncCall::UnregisterMainThread();

    const auto got = Events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Text, Prefix() + "alpha-A");
    EXPECT_EQ(got[0].ThreadID, ids[0]);
    EXPECT_EQ(got[1].Text, Prefix() + "beta-B");
    EXPECT_EQ(got[1].ThreadID, ids[1]);
    EXPECT_NE(ids[0], ids[1]);
    // The handler ran here for both lines, although their ThreadID values name the workers.
    for (const auto& e : got)
        EXPECT_EQ(e.RanOn, std::this_thread::get_id());
}

TEST_F(FFmpegLoggerTest, ComponentLinesPassByLevel)
{
    // Just the address matters: LogMessage passes it to the handler unchanged as the sender.
    const int sender = 0;
    struct TCase {
        TLogLevel Threshold, Level;
        bool Delivered;
    };
    // A component's verbose line passes even at llError and is stopped at llQuiet. The other rows
    // follow the usual order, in which a line passes if it is no more detailed than the threshold,
    // and llQuiet stops even llPanic.
    const TCase cases[] = {
        {llError, llVerbose, true}, {llQuiet, llVerbose, false}, {llInfo, llDebug, false},
        {llInfo, llInfo, true},     {llError, llWarning, false}, {llQuiet, llPanic, false},
    };
    for (const TCase& c : cases) {
        events.clear();
        FFLogger().SetLogLevel(c.Threshold);
        FFLogger().LogMessage(&sender, c.Level, "line");
        const auto got = Events();
        // The count is asserted before the first element is used, since a filtered line leaves the
        // list empty.
        ASSERT_EQ(got.size(), c.Delivered ? 1u : 0u) << c.Threshold << " " << c.Level;
        if (c.Delivered) {
            EXPECT_EQ(got[0].Sender, &sender);
            EXPECT_EQ(got[0].Level, c.Level);
            EXPECT_EQ(got[0].Text, "line");
        }
    }
}

TEST_F(FFmpegLoggerTest, LevelNames)
{
    // Names are accepted in any case, and so are numbers. A number between two levels takes the
    // lower one, so 20 becomes llError (16), and 1000 ends at llDebug. Below zero, -8 is llQuiet
    // but -7 is already llPanic.
    const std::pair<const char*, TLogLevel> cases[] = {
        {"Debug", llDebug}, {"QUIET", llQuiet}, {"warning", llWarning}, {"16", llError},
        {"-8", llQuiet},    {"20", llError},    {"-7", llPanic},        {"1000", llDebug},
    };
    for (const auto& [name, level] : cases) {
        FFLogger().SetLogLevelByName(name);
        EXPECT_EQ(FFLogger().LogLevel(), level) << name;
        EXPECT_EQ(CurrentAVLevel, LogLevelToAV(level)) << name;
    }
    // The loop above ended at llDebug, so a different level is set first. A refused name must
    // throw and leave this level in force; "12x" shows that digits followed by other characters
    // are refused.
    FFLogger().SetLogLevel(llVerbose);
    for (const char* bad : {"loud", "", "12x"}) {
        EXPECT_THROW(FFLogger().SetLogLevelByName(bad), std::invalid_argument) << bad;
        EXPECT_EQ(FFLogger().LogLevel(), llVerbose);
    }
    EXPECT_EQ(AVToLogLevel(-9), llQuiet);
    EXPECT_EQ(AVToLogLevel(7), llPanic);
    EXPECT_EQ(AVToLogLevel(47), llVerbose);
}

TEST_F(FFmpegLoggerTest, WithoutAHandlerNothingWaitsForTheMainThread)
{
    FFLogger().SetOnLog(nullptr);
    // A worker that waited for delivery would never return, and the join below would hang. That
    // the join returns is the real check: without a handler, lines are dropped before the main
    // thread is involved.
    TSyncCall::RegisterMainThread(nullptr);  // registered but never serving
    std::thread worker([] {
        AVUtilLib.av_log(&Fake, AV_LOG_ERROR, "lost\n");
        FFLogger().LogMessage(nullptr, llError, "lost too");
    });
    worker.join();
    TSyncCall::UnregisterMainThread();
    EXPECT_TRUE(Events().empty());
}
