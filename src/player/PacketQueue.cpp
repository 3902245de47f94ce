/*
 * Passes items between threads under one lock. Put and PutFlushMarker both end in Append, which
 * adds the item's cost to FBytes, and Get takes the same cost off again. Readers sleep on FChanged
 * until an append or an abort wakes them; Flush empties the queue but leaves an abort in force.
 */
#include "player/PacketQueue.h"

namespace {

constexpr int64_t PacketOverhead = 72;

int64_t Cost(const TPacketQueue::TItem& item)
{
    return (item.Packet ? item.Packet->size : 0) + PacketOverhead;
}

} // namespace

void TPacketQueue::Put(AVPacket* packet)
{
    TItem item;
    item.Packet.reset(AVCodecLib.av_packet_alloc());
    if (!item.Packet)
        return;
    AVCodecLib.av_packet_move_ref(item.Packet.get(), packet);
    // Taken before the move below, which leaves item without its packet.
    const int64_t bytes = Cost(item);
    Append(std::move(item), bytes);
}

void TPacketQueue::PutFlushMarker(int epoch, double start)
{
    TItem item;
    item.Flush = true;
    item.Epoch = epoch;
    item.Start = start;
    Append(std::move(item), PacketOverhead);
}

void TPacketQueue::Append(TItem item, int64_t bytes)
{
    {
        std::lock_guard guard(FLock);
        FItems.push_back(std::move(item));
        FBytes += bytes;
    }
    FChanged.notify_one();
}

TPacketQueue::TGetResult TPacketQueue::Get(TItem& item, bool block)
{
    std::unique_lock guard(FLock);
    for (;;) {
        // Checked before the items, so that after an abort even packets still queued are not
        // handed out.
        if (FAborted)
            return qgAborted;
        if (!FItems.empty()) {
            item = std::move(FItems.front());
            FItems.pop_front();
            FBytes -= Cost(item);
            return qgTaken;
        }
        if (!block)
            return qgEmpty;
        FChanged.wait(guard);
    }
}

void TPacketQueue::Abort()
{
    {
        std::lock_guard guard(FLock);
        FAborted = true;
    }
    FChanged.notify_all();
}

bool TPacketQueue::Aborted() const
{
    std::lock_guard guard(FLock);
    return FAborted;
}

void TPacketQueue::Flush()
{
    // Declared outside the lock, so the packets are freed only after it is released.
    std::deque<TItem> dropped;
    {
        std::lock_guard guard(FLock);
        dropped.swap(FItems);
        FBytes = 0;
    }
}

int TPacketQueue::Count() const
{
    std::lock_guard guard(FLock);
    return static_cast<int>(FItems.size());
}

int64_t TPacketQueue::Bytes() const
{
    std::lock_guard guard(FLock);
    return FBytes;
}
