/*
 * Turns the media libraries' log output, which arrives in fragments on any thread, into whole
 * lines and hands them with the program's own messages to one handler. LogCallback filters by
 * CurrentAVLevel, joins each fragment to what its thread left pending, and passes finished lines
 * through LibLogLine to Deliver; LogMessage joins the path there after its own level check.
 * Deliver runs the handler through SyncCall, so no list or handler lock may be held around it.
 * InstallLogCallback has to run after avutil is bound.
 */
#include "media/FFmpegLogger.h"

#include "media/EntryPoints.h"
#include "util/Assert.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

// The threshold in the library's scale, atomic because LogCallback reads it on whatever thread
// logs.
std::atomic<int> CurrentAVLevel = 32;

namespace {

constexpr size_t LineBufferSize = 2048;

// What followed the last line feed of one thread's library messages.
struct TLogItem {
    // 0 marks an item no thread has claimed yet; gettid does not return 0 for a running thread.
    uint32_t ThreadID = 0;
    std::string Pending;
    std::unique_ptr<TLogItem> Next;
};

// The items of every thread that has logged through the libraries: the first
// inside the list, the others chained behind it (newest directly behind the
// first). Items stay until the program ends.
class TLogList {
public:
    // Runs `use` on the calling thread's item under the list's lock.
    template <class Use>
    void WithItem(uint32_t threadID, Use use)
    {
        std::lock_guard guard(FLock);
        TLogItem* item = &FFirst;
        if (FFirst.ThreadID != 0 && FFirst.ThreadID != threadID) {
            item = FFirst.Next.get();
            while (item && item->ThreadID != threadID)
                item = item->Next.get();
            if (!item) {
                auto fresh = std::make_unique<TLogItem>();
                // The new item takes over the chain before it becomes Next itself; the other way
                // round the older items would be lost.
                fresh->Next = std::move(FFirst.Next);
                FFirst.Next = std::move(fresh);
                item = FFirst.Next.get();
            }
        }
        item->ThreadID = threadID;
        use(*item);
    }

private:
    std::mutex FLock;
    TLogItem FFirst;
};

TLogList& LogList()
{
    static TLogList list;
    return list;
}

// Guards registration and removal of the instance; readers use the atomic pointer without it.
std::mutex InstanceLock;
std::atomic<TFFLogger*> SingleInstance = nullptr;

// Owner of the instance that FFLogger creates itself.
std::unique_ptr<TFFLogger>& OwnedInstance()
{
    static std::unique_ptr<TFFLogger> owned;
    return owned;
}

const struct {
    const char* Name;
    int Level;
} LevelNames[] = {
    {"quiet", -8}, {"panic", 0}, {"fatal", 8}, {"error", 16},
    {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48},
};

// Splits the assembled text into lines. A text that filled the buffer is cut
// there and delivered as a line of its own, so that nothing is carried over
// that could not be completed.
std::string SplitLines(const char* text, bool truncated, std::vector<std::string>& lines)
{
    // "a\nb\nc" gives the lines "a" and "b" and returns "c" as pending; with truncated set, "c"
    // becomes a line too and nothing is returned.
    std::string rest(text);
    for (size_t feed = rest.find('\n'); feed != std::string::npos; feed = rest.find('\n')) {
        lines.push_back(rest.substr(0, feed));
        rest.erase(0, feed + 1);
    }
    if (truncated && !rest.empty()) {
        lines.push_back(rest);
        rest.clear();
    }
    return rest;
}

}  // namespace

int LogLevelToAV(TLogLevel level)
{
    // The library's levels lie 8 apart and start at -8, so ordinal 0 gives -8 and ordinal 5 gives
    // 32.
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel AVToLogLevel(int avLevel)
{
    // Levels between two steps fall to the more severe one: 30 / 8 + 1 is 4, the same as for 24.
    // The clamp takes 56 and above to 7.
    const int ordinal = avLevel / 8 + 1;
    return static_cast<TLogLevel>(std::clamp(ordinal, 0, 7));
}

uint32_t CurrentLogThreadID()
{
    return static_cast<uint32_t>(gettid());
}

TFFLogger::TFFLogger() : FLogLevel(AVToLogLevel(CurrentAVLevel))
{
    std::lock_guard guard(InstanceLock);
    CONVOY_ASSERT_MSG(SingleInstance == nullptr, "Allow creating only one instance of TFFLogger.");
    SingleInstance = this;
}

TFFLogger::~TFFLogger()
{
    std::lock_guard guard(InstanceLock);
    if (SingleInstance == this)
        SingleInstance = nullptr;
}

TFFLogger* TFFLogger::Instance()
{
    return SingleInstance;
}

TFFLogger& FFLogger()
{
    // A lock of its own, since the constructor called below takes InstanceLock, which is not
    // recursive. An instance created elsewhere beforehand is returned as it is.
    static std::mutex createLock;
    std::lock_guard guard(createLock);
    if (!SingleInstance)
        OwnedInstance() = std::make_unique<TFFLogger>();
    return *SingleInstance;
}

void TFFLogger::SetLogLevel(TLogLevel level)
{
    FLogLevel = level;
    // While avutil is unbound only FLogLevel changes, and CurrentAVLevel keeps its value.
    if (AVUtilLib.av_log_set_level) {
        CurrentAVLevel = LogLevelToAV(level);
        AVUtilLib.av_log_set_level(CurrentAVLevel);
    }
}

void TFFLogger::SetLogLevelByName(const std::string& text)
{
    int value = 0;
    bool named = false;
    for (const auto& entry : LevelNames) {
        if (TStrUtils::SameText(text, entry.Name)) {
            value = entry.Level;
            named = true;
            break;
        }
    }
    if (!named) {
        const std::string number = TStrUtils::Trim(text);
        const char* first = number.data();
        const char* last = first + number.size();
        // from_chars does not accept a leading plus sign, so it is skipped here.
        if (first != last && *first == '+')
            ++first;
        const auto [end, error] = std::from_chars(first, last, value);
        // The whole text must be a number: "32x" stops before the end and raises, leaving the
        // level unchanged.
        if (number.empty() || error != std::errc() || end != last)
            throw std::invalid_argument(FormatText("'%s' is not a valid integer value", text.c_str()));
    }
    SetLogLevel(AVToLogLevel(value));
}

void TFFLogger::SetOnLog(TLogEvent handler)
{
    std::lock_guard guard(FHandlerLock);
    FOnLog = std::move(handler);
}

bool TFFLogger::HasOnLog() const
{
    std::lock_guard guard(FHandlerLock);
    return static_cast<bool>(FOnLog);
}

void TFFLogger::LogMessage(const void* sender, TLogLevel level, const std::string& text)
{
    if (!HasOnLog())
        return;
    const TLogLevel threshold = FLogLevel;
    // Verbose messages pass at every threshold but quiet, even when the threshold is lower than
    // their own level.
    if (level <= threshold || (level == llVerbose && threshold != llQuiet))
        Deliver(sender, CurrentLogThreadID(), level, text);
}

void TFFLogger::LibLogLine(uint32_t threadID, int avLevel, const std::string& text)
{
    // No check against FLogLevel here, as LogCallback has already filtered by CurrentAVLevel.
    if (HasOnLog())
        Deliver(this, threadID, AVToLogLevel(avLevel), text);
}

void TFFLogger::Deliver(const void* sender, uint32_t threadID, TLogLevel level, const std::string& text)
{
    // Every event carries its own values, so threads delivering at once need
    // no shared hand-over fields (and hold no lock while they wait).
    SyncCall([this, sender, threadID, level, &text] {
        // Copied under the lock and called after its release, so the handler may itself call
        // SetOnLog or HasOnLog. It can also have been cleared since the caller's check, hence the
        // second test.
        TLogEvent handler;
        {
            std::lock_guard guard(FHandlerLock);
            handler = FOnLog;
        }
        if (handler)
            handler(sender, threadID, level, text);
    });
}

void TFFLogger::InstallLogCallback()
{
    CONVOY_ASSERT(AVUtilLib.av_log_set_callback != nullptr);
    AVUtilLib.av_log_set_callback(&TFFLogger::LogCallback);
}

void TFFLogger::LogCallback(void* context, int level, const char* format, va_list args)
{
    // Without the C library's table nothing can be formatted, so messages are dropped until it is
    // bound.
    if (level > CurrentAVLevel || !MyUtilLib.vsnprintf || !MyUtilLib.snprintf)
        return;
    // Taken here because the handler may run on another thread than the one that logged.
    const uint32_t threadID = CurrentLogThreadID();
    std::vector<std::string> lines;
    // Runs under the list's lock, which is not recursive, so nothing called inside may log through
    // the libraries.
    LogList().WithItem(threadID, [&](TLogItem& item) {
        char buffer[LineBufferSize] = {};
        size_t used = 0;
        // A logging context is a struct whose first member points to its AVClass.
        const AVClass* avClass = context ? *static_cast<const AVClass* const*>(context) : nullptr;
        // The prefix belongs at the start of a line only; a continued line gets its pending text
        // in front instead.
        if (avClass && avClass->item_name && item.Pending.empty()) {
            const int written = MyUtilLib.snprintf(buffer, sizeof buffer, "[%s @ %p]", avClass->item_name(context), context);
            // snprintf returns the length it wanted, not what it wrote, so the count is capped at
            // the text that fits.
            used = written < 0 ? 0 : std::min(static_cast<size_t>(written), sizeof buffer - 1);
        } else if (!item.Pending.empty()) {
            used = std::min(item.Pending.size(), sizeof buffer - 1);
            item.Pending.copy(buffer, used);
        }
        bool truncated = used >= sizeof buffer - 1;
        if (!truncated) {
            const int written = MyUtilLib.vsnprintf(buffer + used, sizeof buffer - used, format, args);
            // With 100 characters used, 1948 bytes remain; a result of 1948 or more means the text
            // was cut, as the terminator needs one.
            truncated = written < 0 || static_cast<size_t>(written) >= sizeof buffer - used;
        }
        item.Pending = SplitLines(buffer, truncated, lines);
    });
    // Delivered outside the list's lock: the main thread may log meanwhile.
    TFFLogger* sink = Instance();
    if (!sink)
        return;
    for (const std::string& line : lines)
        sink->LibLogLine(threadID, level, line);
}
