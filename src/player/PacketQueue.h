#pragma once

#include "media/MediaHandles.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// The packets of one stream between the read thread and its decoder. Each
// packet counts its payload plus 72 bytes towards Bytes(), which the read
// thread keeps below its limit. A flush marker (after a seek) tells the
// decoder to drop what it holds; it carries the seek's epoch and the time
// from which the pictures are shown.
class TPacketQueue {
public:
    struct TItem {
        TPacketPtr Packet;   // null for the flush marker
        bool Flush = false;
        int Epoch = 0;       // flush marker: the seek's
        double Start = 0;    // flush marker: seconds of the stream (NaN: unknown)
    };
    enum TGetResult { qgAborted = -1, qgEmpty = 0, qgTaken = 1 };

    // Takes over the packet's data (moved into a fresh packet).
    void Put(AVPacket* packet);
    void PutFlushMarker(int epoch, double start);
    // The first item; blocking waits until there is one or the queue aborts.
    TGetResult Get(TItem& item, bool block);
    // Wakes every blocked reader for good.
    void Abort();
    bool Aborted() const;
    // Drops every packet.
    void Flush();

    int Count() const;
    int64_t Bytes() const;

private:
    void Append(TItem item, int64_t bytes);

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TItem> FItems;
    int64_t FBytes = 0;
    bool FAborted = false;
};
