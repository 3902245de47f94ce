// Linked into every test program of the thread checker's build tree: the
// checker's settings, so that a test program run by hand behaves as under
// ctest. TSAN_OPTIONS in the environment still adds to or overrides them.
//  - die_after_fork=0: the tests start the ffmpeg and ffprobe tools from a
//    process that has threads.
//  - second_deadlock_stack=1: a lock-order report shows where both locks
//    were taken.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0 second_deadlock_stack=1";
}
