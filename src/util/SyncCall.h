#pragma once

#include <chrono>
#include <functional>

// Synchronous hand-over of calls to the program's main thread.
//
// Worker threads (engine tasks, the log sink, the player, the news thread)
// deliver their events with SyncCall: on the main thread, or when no main
// thread is registered, the call runs at once; on any other thread it is
// queued for the main thread and the caller waits until it has run.
//
// The host registers its main thread and a waker: a function, callable from
// any thread, that makes the main thread call ServeSyncCalls soon (the GUI
// posts itself an event; a console host serves while it waits). A main thread
// that waits for a worker must keep serving hand-overs meanwhile, or the two
// would wait for each other: use WaitWhileServing.
namespace TSyncCall {

void RegisterMainThread(std::function<void()> waker);
void UnregisterMainThread();
bool IsMainThread();

// Runs `call` on the main thread and returns when it has run. An exception
// thrown by the call is passed on to the caller.
void SyncCall(const std::function<void()>& call);

// Runs every queued call; answers whether any ran. Does nothing on a thread
// other than the registered main thread.
bool ServeSyncCalls();

// Waits until `done` answers true or the timeout passes; answers the last
// value of `done`. On the main thread it serves hand-overs meanwhile.
bool WaitWhileServing(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// Wakes a WaitWhileServing so that it tests its condition again.
void NotifyWaiters();

}  // namespace TSyncCall

using TSyncCall::SyncCall;
