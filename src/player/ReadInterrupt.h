#pragma once

#include <thread>

// Wakes `thread` from a blocking system call (a read from a pipe that stays
// silent), which then fails with EINTR; the library's I/O retries such a
// call only after asking its interrupt callback, which then ends it. Harmless
// when the thread is not blocked.
void InterruptBlockingCall(std::thread& thread);
