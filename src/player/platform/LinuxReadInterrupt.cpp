#include "player/ReadInterrupt.h"

#include <csignal>
#include <mutex>
#include <pthread.h>

namespace {

// A real-time signal of its own whose handler does nothing; installed
// without SA_RESTART, so that the interrupted call returns EINTR.
int WakeSignal()
{
    static const int signal = [] {
        const int number = SIGRTMIN + 4;
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return 0;  // someone else uses it: never send it
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return sigaction(number, &action, nullptr) == 0 ? number : 0;
    }();
    return signal;
}

} // namespace

void InterruptBlockingCall(std::thread& thread)
{
    const int signal = WakeSignal();
    if (signal != 0 && thread.joinable())
        pthread_kill(thread.native_handle(), signal);
}
