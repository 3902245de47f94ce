/*
 * Keeps the conversion queue, in which each entry borrows the one probe its list owns. Naming an
 * entry, at creation or later, opens the file in that probe, reads the duration and closes it
 * again, so an entry must not outlive its list. The list finds entries by address and reorders
 * them by swapping their owners, which leaves pointers already handed out valid.
 */
#include "conversion/ToBeConvertedFile.h"

#include "appdirs/AppFolders.h"
#include "probe/MediaUtils.h"
#include "profiles/Profile.h"
#include "util/Assert.h"

#include <algorithm>
#include <utility>

TToBeConvertedFile::TToBeConvertedFile(TAVProbe& probe, std::unique_ptr<TProfile> profile,
                                       const std::string& fileName)
    : FProbe(probe), FProfile(std::move(profile))
{
    SetFileName(fileName);
}

TToBeConvertedFile::~TToBeConvertedFile() = default;

void TToBeConvertedFile::SetFileName(const std::string& fileName)
{
    // The name goes in first, because UpdateDuration opens whatever FFileName holds.
    FFileName = fileName;
    UpdateDuration();
}

void TToBeConvertedFile::SetProfile(TProfile* profile)
{
    // Resetting the pointer to the profile it already owns would delete that profile and leave the
    // entry with a dangling one.
    if (profile != FProfile.get())
        FProfile.reset(profile);
}

void TToBeConvertedFile::UpdateDuration()
{
    // Whether the file opened is not asked: a file the probe cannot read is
    // still queued with -1; the run decides later whether it converts.
    struct TCloser {
        TAVProbe& Probe;
        // Runs on an exception from the calls below too, so the shared probe is closed for the
        // next entry.
        ~TCloser() { Probe.CloseFile(); }
    } closer{FProbe};
    FProbe.LoadFile(FFileName);
    TFileStreamInfo info;
    FProbe.GetFileStreamInfo(info);
    FDuration = info.Duration;
}

TToBeConvertedFileList::TToBeConvertedFileList() : TToBeConvertedFileList(TMediaUtils::CreateProbe(TAppInfo::LibraryFolder())) {}

TToBeConvertedFileList::TToBeConvertedFileList(std::unique_ptr<TAVProbe> probe) : FProbe(std::move(probe))
{
    CONVOY_ASSERT(FProbe != nullptr);
}

TToBeConvertedFileList::~TToBeConvertedFileList() = default;

TToBeConvertedFile* TToBeConvertedFileList::Add(const std::string& fileName, std::unique_ptr<TProfile> profile)
{
    auto item = std::make_unique<TToBeConvertedFile>(*FProbe, std::move(profile), fileName);
    FItems.push_back(std::move(item));
    // The entry lives on the heap, so this pointer stays good when the vector grows, until Remove
    // or Clear.
    return FItems.back().get();
}

int TToBeConvertedFileList::Remove(const TToBeConvertedFile* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    return index;
}

void TToBeConvertedFileList::Clear()
{
    FItems.clear();
}

TToBeConvertedFile* TToBeConvertedFileList::Items(int index) const
{
    CONVOY_ASSERT(index >= 0 && index < Count());
    return FItems[static_cast<size_t>(index)].get();
}

int TToBeConvertedFileList::IndexOf(const TToBeConvertedFile* item) const
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == item; });
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TToBeConvertedFileList::MoveUp(const TToBeConvertedFile* item)
{
    const int index = IndexOf(item);
    // Index 0 has no neighbour above it and -1 means not found, so both fail here.
    CONVOY_ASSERT(index >= 1);
    std::swap(FItems[static_cast<size_t>(index)], FItems[static_cast<size_t>(index - 1)]);
}

void TToBeConvertedFileList::MoveDown(const TToBeConvertedFile* item)
{
    const int index = IndexOf(item);
    CONVOY_ASSERT(index >= 0 && index + 1 < Count());
    std::swap(FItems[static_cast<size_t>(index)], FItems[static_cast<size_t>(index + 1)]);
}
