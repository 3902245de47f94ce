#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAVProbe;
class TProfile;

// One queued source file: its path, its own copy of a profile and its
// duration, read once through the list's shared probe.
class TToBeConvertedFile {
public:
    // Takes the profile and reads the duration; an error of the probe (its
    // media libraries are not loaded) leaves the constructor, and the profile
    // goes with the half-made entry.
    TToBeConvertedFile(TAVProbe& probe, std::unique_ptr<TProfile> profile, const std::string& fileName);
    ~TToBeConvertedFile();
    TToBeConvertedFile(const TToBeConvertedFile&) = delete;
    TToBeConvertedFile& operator=(const TToBeConvertedFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    // Stores the name and reads its duration again.
    void SetFileName(const std::string& fileName);

    TProfile* Profile() const { return FProfile.get(); }
    // Takes ownership of `profile` and frees the former one; handing over the
    // entry's own profile again changes nothing.
    void SetProfile(TProfile* profile);

    // Microseconds; -1 when the probe cannot tell or cannot open the file.
    int64_t Duration() const { return FDuration; }
    void UpdateDuration();

    TAVProbe& Probe() const { return FProbe; }

private:
    TAVProbe& FProbe;
    std::unique_ptr<TProfile> FProfile;
    std::string FFileName;
    int64_t FDuration = -1;
};

// The source files queued in the main window, in conversion order. Entries
// are told apart by identity, so one path may be queued twice. Used on the
// user-interface thread only; the probe is never left open between calls.
class TToBeConvertedFileList {
public:
    // With a probe of the program's media libraries.
    TToBeConvertedFileList();
    explicit TToBeConvertedFileList(std::unique_ptr<TAVProbe> probe);
    ~TToBeConvertedFileList();
    TToBeConvertedFileList(const TToBeConvertedFileList&) = delete;
    TToBeConvertedFileList& operator=(const TToBeConvertedFileList&) = delete;

    // Appends an entry that owns `profile`; when the entry cannot be made,
    // the error passes on, nothing is appended and the profile is freed.
    TToBeConvertedFile* Add(const std::string& fileName, std::unique_ptr<TProfile> profile);
    // Frees the entry; answers its former index (-1 when it is not here).
    int Remove(const TToBeConvertedFile* item);
    void Clear();

    int Count() const { return static_cast<int>(FItems.size()); }
    TToBeConvertedFile* Items(int index) const;
    int IndexOf(const TToBeConvertedFile* item) const;
    // The caller makes sure the neighbour exists.
    void MoveUp(const TToBeConvertedFile* item);
    void MoveDown(const TToBeConvertedFile* item);

    TAVProbe& Probe() const { return *FProbe; }

private:
    std::unique_ptr<TAVProbe> FProbe;
    std::vector<std::unique_ptr<TToBeConvertedFile>> FItems;
};
