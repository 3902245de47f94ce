#pragma once

#include "online/NewsEntry.h"
#include "online/NewsStore.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

// The news thread's work on the news folder: fetching the newest remote item
// and picking the stored item to show.
class TlxInlineNewsManager {
public:
    // The remote index is a few lines; an item is a short text.
    static constexpr size_t MaxIndexBytes = 1024 * 1024;
    static constexpr size_t MaxItemBytes = 4 * 1024 * 1024;

    // `today`: the day the work is done for; `fileRetryDelay`: the pause
    // between attempts to open an item file; `cancel`: downloads give up
    // when it becomes true.
    TlxInlineNewsManager(TNewsStore store, TDateTime today, std::chrono::milliseconds fileRetryDelay,
                         const std::atomic<bool>* cancel = nullptr);

    // Reads the remote index (ini text: "LatestNewsID" and "LatestNewsURL" in
    // section "General") and, when it names a newer item than the newest one
    // handled, downloads that item into "<ID>.xml" and stores its days in
    // "News.ini". Any failure ends the step silently; what was written stays.
    void FetchRemoteNews(const std::string& newsInfoURL) const;

    // The first stored item, in the order of "News.ini", that has begun, has
    // not ended and passes the filter; items read on the way that have ended
    // or do not pass are removed. An item file that cannot be opened ends
    // the search without an item. Never raises.
    std::shared_ptr<TlxNewsEntry> PickNewsToShow(const TNewsProgram& program) const;

private:
    // Reads an item file; raises when the file cannot be opened, keeps what
    // was read when its content is broken.
    std::shared_ptr<TlxNewsEntry> ReadItem(int64_t id) const;

    TNewsStore FStore;
    TDateTime FToday;
    std::chrono::milliseconds FFileRetryDelay;
    const std::atomic<bool>* FCancel;
};
