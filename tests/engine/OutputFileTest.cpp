// Output files: a result appears under its name only when it is complete,
// a write or close that fails is a failure with the system's reason, and
// what a failed run wrote is gone.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/OutputFile.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the failing calls do: writes succeed for a budget of bytes, then fail
// with an error; a close may fail too. One test at a time sets them.
std::atomic<int64_t> WriteBudget{0};
std::atomic<int> WriteError{0};
std::atomic<int> CloseError{0};
std::string FolderToRemove;

ssize_t FailingWrite(int fd, const void* data, size_t size)
{
    if (!FolderToRemove.empty()) {
        fs::remove_all(FolderToRemove);
        FolderToRemove.clear();
    }
    if (WriteError == 0)
        return ::write(fd, data, size);
    const int64_t budget = WriteBudget;
    if (budget <= 0) {
        errno = WriteError;
        return -1;
    }
    const size_t part = std::min<size_t>(size, static_cast<size_t>(budget));
    WriteBudget -= static_cast<int64_t>(part);
    return ::write(fd, data, part);
}

int FailingClose(int fd)
{
    ::close(fd);
    if (CloseError == 0)
        return 0;
    errno = CloseError;
    return -1;
}

// The failing calls for the life of the object.
class TFaultyDisk {
public:
    TFaultyDisk(int writeError, int64_t budget, int closeError)
    {
        WriteError = writeError;
        WriteBudget = budget;
        CloseError = closeError;
        SetOutputFileCalls({&FailingWrite, &FailingClose});
    }
    ~TFaultyDisk()
    {
        SetOutputFileCalls({nullptr, nullptr});
        FolderToRemove.clear();
    }
    TFaultyDisk(const TFaultyDisk&) = delete;
    TFaultyDisk& operator=(const TFaultyDisk&) = delete;
};

// A WAV file of a header and no samples.
std::string HeaderOnlyWav(const std::string& name)
{
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::ofstream(name, std::ios::binary) << "RIFF" << u32(36) << "WAVE" << "fmt " << u32(16) << u16(1) << u16(2)
                                          << u32(44100) << u32(44100 * 4) << u16(4) << u16(16) << "data" << u32(0);
    return name;
}

class OutputFileTest : public EngineTest {
protected:
    TempFolder Folder;
};

}  // namespace

TEST_F(OutputFileTest, AFailedWriteOrCloseFailsTheTaskWithTheSystemsReasonAndLeavesTheOldFile)
{
    const struct {
        const char* Case;
        int WriteError;
        int64_t Budget;
        int CloseError;
        const char* Reason;
    } cases[] = {
        {"full before the header", ENOSPC, 0, 0, "No space left on device"},
        {"full half way", ENOSPC, 100000, 0, "No space left on device"},
        {"quota half way", EDQUOT, 200000, 0, "Disk quota exceeded"},
        {"close fails", 0, 0, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Engine.Reset();
        const std::string out = Folder.Write("out.wav", "the old file");
        const TFaultyDisk disk(c.WriteError, c.Budget, c.CloseError);
        const std::string error = RunConversion(Engine, StereoWav(), out, "");
        EXPECT_EQ(error, out + ": " + c.Reason);
        EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"out.wav"});
        EXPECT_EQ(TempFolder::Read(out), "the old file");
    }
}

TEST_F(OutputFileTest, ARemovedOutputFolderIsAFailure)
{
    const std::string folder = Folder.Path() + "gone/";
    fs::create_directories(folder);
    const TFaultyDisk disk(0, 0, 0);
    FolderToRemove = folder;  // at the first write
    EXPECT_EQ(RunConversion(Engine, StereoWav(), folder + "out.wav", ""),
              folder + "out.wav: No such file or directory");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(OutputFileTest, ALinkAtTheOutputNameIsReplacedNeverFollowed)
{
    const std::string outside = Folder.Path() + "outside/";
    fs::create_directories(outside);
    const std::string folder = Folder.Path() + "out/";
    fs::create_directories(folder);
    const std::string existing = Folder.Write("outside/kept.wav", "not to be touched");
    fs::create_symlink(outside + "nothing.wav", folder + "dangling.wav");
    fs::create_symlink(existing, folder + "linked.wav");
    for (const char* name : {"dangling.wav", "linked.wav"}) {
        SCOPED_TRACE(name);
        Engine.Reset();
        ASSERT_EQ(RunConversion(Engine, StereoWav(), folder + name, ""), "");
        EXPECT_FALSE(fs::is_symlink(folder + name));
        EXPECT_TRUE(ProbeMedia(folder + name).Ok);
    }
    EXPECT_EQ(FilesIn(outside), std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(TempFolder::Read(existing), "not to be touched");
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"dangling.wav", "linked.wav"}));
}

TEST_F(OutputFileTest, AHeaderOnlyResultIsNoResult)
{
    const std::string source = HeaderOnlyWav(Folder.Path() + "empty.wav");
    fs::create_directories(Folder.Path() + "result");
    for (const char* output : {"out.wav", "out.mp3"}) {
        SCOPED_TRACE(output);
        Engine.Reset();
        EXPECT_EQ(RunConversion(Engine, source, Folder.Path() + "result/" + output, ""), "no media data was decoded");
    }
    EXPECT_EQ(FilesIn(Folder.Path() + "result"), std::vector<std::string>{});
}

TEST_F(OutputFileTest, AFullFileSystemFailsTheTask)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root; the failing calls above stand in for it";
    const std::string mountPoint = Folder.Path() + "small/";
    fs::create_directories(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    const std::string error = RunConversion(Engine, StereoWav(), mountPoint + "out.wav", "");
    const std::vector<std::string> left = FilesIn(mountPoint);
    umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_EQ(error, mountPoint + "out.wav: No space left on device");
    EXPECT_EQ(left, std::vector<std::string>{});
}
