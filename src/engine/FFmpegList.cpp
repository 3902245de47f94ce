/*
 * Keeps each listed task's Index equal to its position as tasks are added and taken out, and
 * copies the size to FCount under the same lock.
 */
#include "engine/FFmpegList.h"

#include "engine/FFmpeg.h"

#include <stdexcept>
#include <string>

// Defined here because unique_ptr needs TFFmpeg complete to destroy the tasks.
TFFmpegList::TFFmpegList() = default;
TFFmpegList::~TFFmpegList() = default;

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task)
{
    std::lock_guard lock(FLock);
    task->Index = static_cast<int>(FTasks.size());
    FTasks.push_back(std::move(task));
    FCount = static_cast<int>(FTasks.size());
    return FCount - 1;
}

TFFmpeg& TFFmpegList::At(int index)
{
    std::lock_guard lock(FLock);
    if (index < 0 || index >= static_cast<int>(FTasks.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *FTasks[static_cast<size_t>(index)];
}

std::unique_ptr<TFFmpeg> TFFmpegList::Extract(int index)
{
    std::lock_guard lock(FLock);
    // At locks again inside, which the recursive mutex allows, and throws for a bad index before
    // anything moves. Extracting 1 of 0 to 3 turns the old 2 and 3 into 1 and 2.
    At(index);
    std::unique_ptr<TFFmpeg> task = std::move(FTasks[static_cast<size_t>(index)]);
    FTasks.erase(FTasks.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < FTasks.size(); ++i)
        FTasks[i]->Index = static_cast<int>(i);
    FCount = static_cast<int>(FTasks.size());
    return task;
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::ExtractAll()
{
    std::lock_guard lock(FLock);
    std::vector<std::unique_ptr<TFFmpeg>> tasks = std::move(FTasks);
    FTasks.clear();
    FCount = 0;
    return tasks;
}
