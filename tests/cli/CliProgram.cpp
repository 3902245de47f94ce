/*
 * Starts convoy-cli as a child process in a prepared environment and turns its end into a TCliRun.
 * Start gives the caller a raw pointer that Finish takes over: it waits, reads both streams and
 * deletes the process, so a process goes through Finish once and is not touched afterwards.
 * RunTwoAtATime uses Finish to work through a short queue of running processes.
 */
#include "CliProgram.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

QProcess* TCli::Start(const std::vector<std::string>& args, const char* command)
{
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(FHome.Path()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(FHome.Path() + "config"));
    environment.insert("LANG", "C.UTF-8");
    environment.insert("LC_ALL", "C.UTF-8");
    // Only matters in the sanitizer tree.
    const QString leaks = environment.value("LSAN_OPTIONS");
    environment.insert("LSAN_OPTIONS", (leaks.isEmpty() ? "" : leaks + ":") +
                                           "suppressions=" CONVOY_SOURCE_DIR "/tests/cli/lsan-suppressions.txt");
    process->setProcessEnvironment(environment);
    QStringList arguments{command};
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    process->start(CONVOY_PROGRAM_DIR "/convoy-cli", arguments);
    return process;
}

TCliRun TCli::Finish(QProcess* process)
{
    TCliRun run;
    const bool finished = process->waitForFinished(300000);
    EXPECT_TRUE(finished);
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    // A run that timed out has no exit code yet, so -1 stands for it.
    run.ExitCode = finished ? process->exitCode() : -1;
    run.Out = process->readAllStandardOutput().toStdString();
    run.Err = process->readAllStandardError().toStdString();
    // Deleting a QProcess that still runs kills it, so a timed-out run does not linger.
    delete process;
    return run;
}

void TCli::RunTwoAtATime(size_t count, const std::function<QProcess*(size_t)>& start,
                         const std::function<void(size_t, const TCliRun&)>& ended)
{
    std::vector<std::pair<size_t, QProcess*>> running;
    const auto endOldest = [&] {
        const auto [index, process] = running.front();
        running.erase(running.begin());
        ended(index, Finish(process));
    };
    for (size_t i = 0; i < count; ++i) {
        running.push_back({i, start(i)});
        // With five runs, run 2 starts once run 0 has been finished and reported, even if run 1
        // ended sooner.
        if (running.size() == 2)
            endOldest();
    }
    while (!running.empty())
        endOldest();
}
