#pragma once

// The component's task list: the tasks in index order behind one lock, with
// a count that can be read without it.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TFFmpeg;

class TFFmpegList {
public:
    TFFmpegList();
    ~TFFmpegList();
    TFFmpegList(const TFFmpegList&) = delete;
    TFFmpegList& operator=(const TFFmpegList&) = delete;

    // Held by every list operation of the component for its whole duration;
    // recursive, because an ending task may start the next one from inside.
    std::recursive_mutex& Lock() { return FLock; }
    int Count() const { return FCount; }

    // The task's index becomes its position.
    int Add(std::unique_ptr<TFFmpeg> task);
    // std::out_of_range for an index that names no task.
    TFFmpeg& At(int index);
    // Takes the task out and renumbers the ones behind it.
    std::unique_ptr<TFFmpeg> Extract(int index);
    std::vector<std::unique_ptr<TFFmpeg>> ExtractAll();

private:
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TFFmpeg>> FTasks;
    std::atomic<int> FCount{0};
};
