#pragma once

#include "online/CheckNewsThread.h"
#include "online/NewsEntry.h"
#include "online/NewsListener.h"
#include "online/NewsStore.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// Where and how the news center works; the defaults are the program's.
struct TNewsCenterSettings {
    std::string NewsFolder;                        // empty: "News/" in the data folder
    std::chrono::milliseconds RetryInterval{10000};  // between two tries to show the windows
    std::chrono::milliseconds FileRetryDelay{500};   // between two tries to open an item file
    std::optional<TDateTime> Today;                  // empty: the clock at start
    std::optional<TNewsProgram> Program;             // empty: the running program
};

// Shows the maker's news items, at most one per start, and runs the
// automatic update check, through a worker started once per program run.
// GUI thread only; the worker reaches the program through the listener.
class TlxNewsCenter {
public:
    static TlxNewsCenter& Instance();
    // Stops the worker (waiting as Stop does) and frees the center.
    static void ResetInstance();
    ~TlxNewsCenter();
    TlxNewsCenter(const TlxNewsCenter&) = delete;
    TlxNewsCenter& operator=(const TlxNewsCenter&) = delete;

    // Before Start.
    void SetSettings(TNewsCenterSettings settings) { FSettings = std::move(settings); }
    // The program's listener; only the first one set counts.
    void SetListener(std::shared_ptr<TlxNewsListener> listener);
    const std::shared_ptr<TlxNewsListener>& Listener() const { return FListener; }

    bool IsStarted() const { return FStarted; }
    // Once per run: counts this start of the program in the usage record and
    // starts the worker. Later calls do nothing.
    void Start();
    // Waits at most `timeout` for the worker's run to end by itself.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Program end: tells the worker to stop and waits for it at most
    // `timeout`, serving its hand-overs meanwhile. A worker that has not
    // ended by then is let go; it ends by itself without touching a window.
    // Answers whether the worker has ended.
    bool Stop(std::chrono::milliseconds timeout = TlxCheckNewsThread::DefaultStopTimeout);

    // Erases the item's section of "News.ini" and deletes its file.
    void RemoveNews(const TlxNewsEntry& entry) const;

    // The news folder, created when asked for.
    TNewsStore Store() const;
    // The running program: its file's base name and version.
    static TNewsProgram RunningProgram();

private:
    TlxNewsCenter() = default;

    TNewsCenterSettings FSettings;
    std::shared_ptr<TlxNewsListener> FListener;
    bool FStarted = false;
    std::unique_ptr<TlxCheckNewsThread> FThread;
};
