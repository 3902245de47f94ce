/*
 * Runs a program to its end and gathers its two output streams through pipes. RunTool starts the
 * child with its input from /dev/null, reads until both pipes have ended, and only then waits for
 * the exit status. When a pipe or the start fails, it returns the untouched result, with exit code
 * -1.
 */
#include "support/ToolProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns both ends of a pipe; -1 marks an end that is closed or was never opened, so closing twice
// does nothing.
struct TPipe {
    int Read = -1;
    int Write = -1;
    TPipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            Read = fds[0];
            Write = fds[1];
        }
    }
    ~TPipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (Read >= 0)
            close(Read);
        Read = -1;
    }
    void CloseWrite()
    {
        if (Write >= 0)
            close(Write);
        Write = -1;
    }
};

}  // namespace

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments)
{
    TToolResult result;
    TPipe out, err;
    if (out.Read < 0 || err.Read < 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec, but the copies made by dup2 are not, so the program keeps
    // just its numbers 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, out.Write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.Write, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end open, read would never report the end of the stream.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0)
        return result;

    // Both streams at once, so that a tool filling one of them never blocks.
    pollfd fds[2] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}};
    std::string* targets[2] = {&result.Output, &result.Errors};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips a negative descriptor, so the other stream can go on alone. The pipe
                // itself is closed by TPipe.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Waiting also reaps the child; a signal that interrupts the wait only repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For a child ended by a signal ExitCode stays -1.
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}
