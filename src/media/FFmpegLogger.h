#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The log sink of the media libraries and of the media components.
//
// The libraries log through a callback with a numeric level and a printf-style
// format; the sink replaces their console output, assembles the pieces into
// whole lines per thread, filters them by level and delivers each line as one
// OnLog event on the main thread (through SyncCall, util/SyncCall.h). The
// engine, the probe and the player log their own lines with LogMessage.

enum TLogLevel : uint8_t { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// The libraries' numeric levels: llQuiet -8, llPanic 0, ... llDebug 48.
int LogLevelToAV(TLogLevel level);
TLogLevel AVToLogLevel(int avLevel);

// The threshold the library callback applies before formatting anything.
extern std::atomic<int> CurrentAVLevel;

// Sender, thread ID, level and one line without its line break. Runs on the
// main thread.
using TLogEvent = std::function<void(const void* Sender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

class TFFLogger {
public:
    // At most one instance exists; a second raises EAssertionFailed with
    // "Allow creating only one instance of TFFLogger.".
    TFFLogger();
    ~TFFLogger();
    TFFLogger(const TFFLogger&) = delete;
    TFFLogger& operator=(const TFFLogger&) = delete;

    TLogLevel LogLevel() const { return FLogLevel; }
    // Also passes the level to the library when avutil is bound.
    void SetLogLevel(TLogLevel level);
    // "quiet" ... "debug" (any case) or a decimal library level; any other
    // text raises std::invalid_argument and leaves the level unchanged.
    void SetLogLevelByName(const std::string& text);

    void SetOnLog(TLogEvent handler);
    bool HasOnLog() const;

    // A component's own line: delivered when `level` is at most LogLevel,
    // and verbose lines whenever LogLevel is not llQuiet.
    void LogMessage(const void* sender, TLogLevel level, const std::string& text);
    // One complete line of the libraries (already filtered by CurrentAVLevel).
    void LibLogLine(uint32_t threadID, int avLevel, const std::string& text);

    // Installs the library callback; avutil must be bound. The loader calls
    // it each time avutil binds.
    static void InstallLogCallback();
    // The callback itself, public for tests that feed it messages directly.
    static void LogCallback(void* context, int level, const char* format, va_list args);

    // The single instance, if any (never creates one).
    static TFFLogger* Instance();

private:
    void Deliver(const void* sender, uint32_t threadID, TLogLevel level, const std::string& text);

    std::atomic<TLogLevel> FLogLevel;
    mutable std::mutex FHandlerLock;
    TLogEvent FOnLog;
};

// The single sink; created without owner on first use and freed at exit.
TFFLogger& FFLogger();

// The calling thread's identifier as the log events carry it.
uint32_t CurrentLogThreadID();
