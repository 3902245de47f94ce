/*
 * Runs a program with its output and errors on two pipes and gathers both as text under a time
 * limit. The constructor starts the child and keeps the read ends; WaitForOutput and Wait draw on
 * them through Collect, which appends to FOutput and FErrors, so text read by one is still there
 * for the other. Wait also reaps the child and clears FPid, after which Signal and the destructor
 * no longer touch the process. A child that was never waited for is killed by the destructor.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> Environment(const TChildOptions& options)
{
    // The map keeps one value for each name, so an option replaces the inherited variable instead
    // of standing beside it.
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.Environment)
        values[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : values)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged. The
// closing null is how exec finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Setting -1 makes a second call harmless; otherwise it could close a number that has since been
// given to another file.
void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const TChildOptions& options)
{
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile, where an inherited
    // write end would hold off the end of file. The copies made on 1 and 2 lack the flag and
    // survive.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = Environment(options);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);

    // The user id -1 stands for no change of user. posix_spawn cannot switch to a chosen user, so
    // the other case forks.
    if (options.User == static_cast<uid_t>(-1)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
            FPid = pid;
        posix_spawn_file_actions_destroy(&actions);
    } else {
        // Arguments and environment were built before this point, so the child needs no memory
        // allocation, which could hang after a fork in a program with several threads.
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            // Groups are dropped before the user, because after setuid the right to change them is
            // gone. A failed step ends the child with 127, and _exit keeps it from running the
            // parent's exit handlers.
            if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || setgroups(0, nullptr) != 0
                || setgid(options.Group) != 0 || setuid(options.User) != 0)
                _exit(127);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        FPid = pid;
    }
    // As long as the parent held a write end, its reads would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    FOut = out[0];
    FErr = err[0];
}

TChildProcess::~TChildProcess()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        // Waiting after the kill keeps a zombie from staying behind; a signal that interrupts the
        // wait only repeats it.
        while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    CloseFd(FOut);
    CloseFd(FErr);
}

bool TChildProcess::Collect(std::chrono::steady_clock::time_point deadline)
{
    // poll passes over negative descriptors, so a closed stream can keep its place in the array.
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    if (FOut < 0 && FErr < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Held at 0 or more, since a negative timeout would make poll wait without limit.
    const int ready = poll(fds, 2, static_cast<int>(std::max<int64_t>(0, left.count())));
    // A timeout or an interruption still returns true; false means only that both streams were
    // already closed on entry.
    if (ready <= 0)
        return true;
    int* streams[2] = {&FOut, &FErr};
    std::string* targets[2] = {&FOutput, &FErrors};
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, hang-up included, so leftover data is taken first and the
        // read that returns 0 closes the stream.
        if (*streams[i] < 0 || fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t got = read(*streams[i], buffer, sizeof buffer);
        if (got > 0)
            targets[i]->append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            CloseFd(*streams[i]);
    }
    return true;
}

bool TChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Searches all the text gathered so far, so a match split over two reads is found. The search
    // is repeated on leaving because the last read may have completed it.
    while (FOutput.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || !Collect(deadline) || FOut < 0)
            return FOutput.find(text) != std::string::npos;
    }
    return true;
}

void TChildProcess::CloseOutput()
{
    // The child's next write then meets a broken pipe. Text already gathered is kept, and errors
    // are still collected.
    CloseFd(FOut);
}

void TChildProcess::Signal(int signal)
{
    if (FPid > 0)
        kill(FPid, signal);
}

TChildResult TChildProcess::Wait(std::chrono::milliseconds limit)
{
    TChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = FPid > 0 ? waitpid(FPid, &status, WNOHANG) : -1;
        if (ended == FPid || ended < 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.TimedOut = true;
            // The second wait has no WNOHANG, as the kill ends the child soon. Its status is used
            // below, so a timed-out run normally reports SIGKILL too.
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
            break;
        }
        // Reading keeps the program from blocking on a full pipe; the pause
        // stands for the wait when nothing comes.
        const auto step = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        if (!Collect(step))
            usleep(20000);
    }
    // The system may give a reaped id to another process, which a later Signal or the destructor
    // would then hit.
    FPid = -1;
    // What is still in the pipes; a descendant that keeps them open ends it
    // at the drain limit.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while ((FOut >= 0 || FErr >= 0) && std::chrono::steady_clock::now() < drained)
        Collect(drained);
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    result.Output = FOutput;
    result.Errors = FErrors;
    return result;
}
