// Output files: a result appears under its name only when it is complete,
// a write or close that fails is a failure with the system's reason, and
// what a failed run wrote is gone.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MediaEncoder.h"
#include "engine/OutputFile.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the failing calls do: writes succeed for a budget of bytes, then fail
// with an error; a close may fail too. One test at a time sets them.
std::atomic<int64_t> WriteBudget{0};
// Zero switches the failure off: FailingWrite then hands the whole write to the system and never
// looks at the budget.
std::atomic<int> WriteError{0};
// FailingClose reads this as an errno value; zero makes it report success.
std::atomic<int> CloseError{0};
// Empty means there is nothing to remove. FailingWrite clears it after the removal, so the folder
// goes at one write and later writes run as usual.
std::string FolderToRemove;

// Keeps the contract of ::write: a count that may be short, or -1 with errno set. With a budget of
// 100000, a write of 65536 bytes passes and leaves 34464, a second one of that size comes back
// short with 34464, and the third fails. The caller therefore meets a partial write before the
// error.
ssize_t FailingWrite(int fd, const void* data, size_t size)
{
    // The removal comes before the write and does not make it fail: an open descriptor still takes
    // data after its name is gone. The loss can show only in a later step that needs the folder.
    if (!FolderToRemove.empty()) {
        fs::remove_all(FolderToRemove);
        FolderToRemove.clear();
    }
    if (WriteError == 0)
        return ::write(fd, data, size);
    // Read once, so that the test for an empty budget and the cut below work with the same number.
    const int64_t budget = WriteBudget;
    // A spent budget stays spent, so a caller that tries again gets the same error again.
    if (budget <= 0) {
        errno = WriteError;
        return -1;
    }
    // The budget is positive here, so the cast to an unsigned size cannot turn it into a huge
    // number.
    const size_t part = std::min<size_t>(size, static_cast<size_t>(budget));
    WriteBudget -= static_cast<int64_t>(part);
    return ::write(fd, data, part);
}

// The descriptor is really closed whatever is reported, so a simulated failure does not leak one
// for each run.
int FailingClose(int fd)
{
    ::close(fd);
    if (CloseError == 0)
        return 0;
    // Set after the real close, which may change errno itself.
    errno = CloseError;
    return -1;
}

// The failing calls for the life of the object.
class TFaultyDisk {
public:
    // The values are stored before the calls are installed, so the first replaced call already
    // sees the settings of this object.
    TFaultyDisk(int writeError, int64_t budget, int closeError)
    {
        WriteError = writeError;
        WriteBudget = budget;
        CloseError = closeError;
        SetOutputFileCalls({&FailingWrite, &FailingClose});
    }
    // With the null pointers in place the failing calls are out of use, so the error values may
    // stay as they are. The folder name is cleared in case no write came to use it up; otherwise a
    // later test's first write would remove that folder.
    ~TFaultyDisk()
    {
        SetOutputFileCalls({nullptr, nullptr});
        FolderToRemove.clear();
    }
    // A copy would end the replacement in its own destructor while the first object still counts
    // on it.
    TFaultyDisk(const TFaultyDisk&) = delete;
    TFaultyDisk& operator=(const TFaultyDisk&) = delete;
};

// A WAV file of a header and no samples.
std::string HeaderOnlyWav(const std::string& name)
{
    // Both helpers give the bytes lowest first, as WAV wants them: 36 becomes 36, 0, 0, 0. The
    // strings are built from a list of characters and carry their length, so the zero bytes reach
    // the file.
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size of 36 counts what follows it: 4 bytes for "WAVE", 8 + 16 for the format chunk
    // and 8 for the header of the empty data chunk. The stream is a temporary that ends with this
    // statement, so the file is closed before its name is returned.
    std::ofstream(name, std::ios::binary) << "RIFF" << u32(36) << "WAVE" << "fmt " << u32(16) << u16(1) << u16(2)
                                          << u32(44100) << u32(44100 * 4) << u16(4) << u16(16) << "data" << u32(0);
    return name;
}

// GoogleTest builds a new fixture object for each test, so the folder starts empty and the tests
// can compare its whole listing.
class OutputFileTest : public EngineTest {
protected:
    TempFolder Folder;
};

}  // namespace

TEST_F(OutputFileTest, AFailedWriteOrCloseFailsTheTaskWithTheSystemsReasonAndLeavesTheOldFile)
{
    // The two budgets in the middle lie below the 529200 sample bytes of the result (3 s of 44100
    // Hz, 16-bit stereo), so those writes fail after some data is out. In the close case
    // WriteError is 0, so its budget of 0 is ignored and all data is written before the close
    // fails.
    const struct {
        const char* Case;
        int WriteError;
        int64_t Budget;
        int CloseError;
        const char* Reason;
        TFailureCause Cause;
    } cases[] = {
        {"full before the header", ENOSPC, 0, 0, "No space left on device", TFailureCause::DiskFull},
        {"full half way", ENOSPC, 100000, 0, "No space left on device", TFailureCause::DiskFull},
        {"quota half way", EDQUOT, 200000, 0, "Disk quota exceeded", TFailureCause::DiskFull},
        {"close fails", 0, 0, EIO, "Input/output error", TFailureCause::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Engine.Reset();
        // Written anew for each case, so the check at the end compares against a file this case
        // started with.
        const std::string out = Folder.Write("out.wav", "the old file");
        // Lives for one pass of the loop: the failing calls are gone before the next case sets its
        // own.
        const TFaultyDisk disk(c.WriteError, c.Budget, c.CloseError);
        TFailureCause cause = TFailureCause::None;
        const std::string error = RunConversion(Engine, StereoWav(), out, "", "", &cause);
        EXPECT_EQ(error, out + ": " + c.Reason);
        EXPECT_EQ(cause, c.Cause);
        // The old file must be alone: a partly written file under a temporary name would show up
        // here as a second entry.
        EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"out.wav"});
        EXPECT_EQ(TempFolder::Read(out), "the old file");
    }
}

TEST_F(OutputFileTest, AFileWhoseLockCannotBeKeptIsAFailureThatLeavesNothing)
{
    const std::string out = Folder.Write("out.wav", "the old file");
    // The first two calls stay null, so writing and closing are the system's own and the third
    // call alone fails. EMFILE is the error whose text is "Too many open files".
    SetOutputFileCalls({nullptr, nullptr, [](int) {
                            errno = EMFILE;
                            return -1;
                        }});
    TFailureCause cause = TFailureCause::None;
    const std::string error = RunConversion(Engine, StereoWav(), out, "", "", &cause);
    // Put back by hand, as no TFaultyDisk does it here; the following tests would otherwise fail
    // to open their outputs.
    SetOutputFileCalls({nullptr, nullptr});
    EXPECT_EQ(error, "Could not open '" + out + "': Too many open files");
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(TempFolder::Read(out), "the old file");
}

TEST_F(OutputFileTest, ARemovedOutputFolderIsAFailure)
{
    const std::string folder = Folder.Path() + "gone/";
    // A folder inside the test's own one, so that its removal leaves Folder itself in place.
    fs::create_directories(folder);
    // All zero: writes and closes succeed, and the object serves only to get FailingWrite called,
    // which removes the folder.
    const TFaultyDisk disk(0, 0, 0);
    FolderToRemove = folder;  // at the first write
    TFailureCause cause = TFailureCause::None;
    EXPECT_EQ(RunConversion(Engine, StereoWav(), folder + "out.wav", "", "", &cause),
              folder + "out.wav: No such file or directory");
    EXPECT_EQ(cause, TFailureCause::FolderMissing);
    // Reporting the failure is not enough: the run must not bring the folder back to place its
    // result.
    EXPECT_FALSE(fs::exists(folder));
}

// Following the dangling link would create nothing.wav in the outside folder, and following the
// other would overwrite kept.wav. The listing and the content of that folder at the end rule out
// both.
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
        // is_symlink looks at the entry itself, so this holds only when a real file has taken the
        // link's place.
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
    // The results get a folder apart from the source, so that the listing at the end can be
    // expected empty.
    fs::create_directories(Folder.Path() + "result");
    // One output in the source's own format and one that needs an encoder; neither may leave a
    // file with just a header.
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
    // 256 KiB hold about half of the 529200 sample bytes, so the real ENOSPC comes in the middle
    // of the writing.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    TFailureCause cause = TFailureCause::None;
    const std::string error = RunConversion(Engine, StereoWav(), mountPoint + "out.wav", "", "", &cause);
    // Taken before the unmount, after which the mount point would show the empty folder beneath
    // and the check would pass whatever was left.
    const std::vector<std::string> left = FilesIn(mountPoint);
    // Comes before the expectations and detaches even a busy mount, so the temporary folder can be
    // removed when the test ends.
    umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_EQ(error, mountPoint + "out.wav: No space left on device");
    EXPECT_EQ(cause, TFailureCause::DiskFull);
    EXPECT_EQ(left, std::vector<std::string>{});
}

namespace {

// What stands at an output's name, put there by a test.
enum TThing { tNothing, tFile, tFolder, tFifo, tDanglingLink };

// The text "theirs" is what the test later reads back to see that a foreign file was kept. The
// link's target is relative, so it is looked up in the link's own folder, where nothing has that
// name.
void Put(TThing thing, const std::string& name)
{
    switch (thing) {
    case tNothing: break;
    case tFile: std::ofstream(name) << "theirs"; break;
    case tFolder: fs::create_directory(name); break;
    case tFifo: mkfifo(name.c_str(), 0600); break;
    case tDanglingLink: fs::create_symlink("nowhere", name); break;
    }
}

// The end of one task of the encoding component, run on this thread.
struct TTaskEnd {
    bool Finished = false;
    std::string Message;
    std::string Written;  // the name the output was given
};

// Queues the one input, assigns the output and runs the task before returning; the callback fills
// the result through a reference to the local variable. The checks in here are EXPECT ones because
// an ASSERT returns without a value, which a function with a result cannot do.
TTaskEnd RunTask(const std::string& output, TExistingOutput existing)
{
    TMediaEncoder encoder;
    TTaskEnd end;
    encoder.OnTerminate = [&](int index, bool finished, bool, const std::string& message, TFailureCause) {
        if (index == 0) {
            end.Finished = finished;
            end.Message = message;
        }
    };
    const int index = encoder.QueueInput(StereoWav());
    EXPECT_EQ(index, 0) << encoder.LastErrMsg();
    TOutputOptions options;
    options.ExistingOutput = existing;
    EXPECT_TRUE(encoder.AssignOutput(index, output, &options)) << encoder.LastErrMsg();
    encoder.StartTasks(0);
    // Asked after the run, since the name may have changed by then, for instance from out.wav to
    // out[1].wav.
    end.Written = encoder.WrittenFileName(index);
    return end;
}

// The hook before the final rename for the life of the object.
class TBeforeFinalName {
public:
    explicit TBeforeFinalName(std::function<void(const std::string&)> hook)
    {
        SetBeforeFinalNameHook(std::move(hook));
    }
    // The hook refers to local variables of the test, so it must be taken out before they are
    // gone.
    ~TBeforeFinalName() { SetBeforeFinalNameHook(nullptr); }
    TBeforeFinalName(const TBeforeFinalName&) = delete;
    TBeforeFinalName& operator=(const TBeforeFinalName&) = delete;
};

}  // namespace

TEST_F(OutputFileTest, TheFinishedFileReplacesOnlyWhatItMayAndElseTakesTheNextFreeName)
{
    // What another program puts at the name, before the run or while the
    // file is written (just before its final rename); what the output may do
    // to it; the name the result gets.
    const struct {
        const char* Case;
        TThing Thing;
        bool BeforeRun;
        TExistingOutput Existing;
        const char* Written;  // empty: the task fails
    } cases[] = {
        {"free", tNothing, false, eoKeep, "out.wav"},
        {"a file appears", tFile, false, eoKeep, "out[1].wav"},
        {"a folder appears", tFolder, false, eoKeep, "out[1].wav"},
        {"a dangling link appears", tDanglingLink, false, eoKeep, "out[1].wav"},
        {"a file appears, replacing allowed", tFile, false, eoReplaceFile, "out.wav"},
        {"a folder appears, replacing allowed", tFolder, false, eoReplaceFile, "out[1].wav"},
        {"a FIFO appears, replacing allowed", tFifo, false, eoReplaceFile, "out[1].wav"},
        {"a FIFO is there, replacing allowed", tFifo, true, eoReplaceFile, ""},
        {"a folder appears, the host's own name", tFolder, false, eoAsLibrary, "out[1].wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A new folder for each case; a leftover out.wav or out[1].wav would change which name is
        // free.
        const TempFolder folder;
        const std::string out = folder.Path() + "out.wav";
        if (c.BeforeRun)
            Put(c.Thing, out);
        // The comparison with the first name keeps the next choice free: if the hook is called for
        // out[1].wav as well, nothing is put there. Cases with BeforeRun have their thing in place
        // already.
        const TBeforeFinalName hook([&](const std::string& name) {
            if (!c.BeforeRun && name == out)
                Put(c.Thing, out);
        });
        const TTaskEnd end = RunTask(out, c.Existing);
        if (*c.Written == 0) {
            // Opening a FIFO for writing would wait for a reader for ever.
            EXPECT_FALSE(end.Finished);
            EXPECT_EQ(end.Message, "Could not open '" + out + "': File exists");
            // The refused output must leave the FIFO as it was, and the listing below shows that
            // nothing was written beside it.
            EXPECT_TRUE(fs::is_fifo(out));
            EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"out.wav"});
            continue;
        }
        EXPECT_TRUE(end.Finished) << end.Message;
        EXPECT_EQ(end.Written, folder.Path() + c.Written);
        EXPECT_TRUE(ProbeMedia(end.Written).Ok);
        if (c.Thing == tFile && c.Existing == eoKeep) {
            EXPECT_EQ(TempFolder::Read(out), "theirs");
        }
        // symlink_status reports the entry itself. A status that follows links would find no file
        // behind the dangling link and miss that the link is still there.
        if (c.Thing == tFolder || c.Thing == tFifo || c.Thing == tDanglingLink) {
            EXPECT_EQ(fs::symlink_status(out).type(), c.Thing == tFolder  ? fs::file_type::directory
                                                      : c.Thing == tFifo ? fs::file_type::fifo
                                                                         : fs::file_type::symlink);
        }
        // Nothing but the result and what the other program made.
        EXPECT_EQ(FilesIn(folder.Path()).size(), c.Thing == tNothing || std::string(c.Written) == "out.wav" ? 1u : 2u);
    }
}

TEST_F(OutputFileTest, LeftoversOfAWriterThatIsGoneAreRemovedAndFilesBeingWrittenStay)
{
    const std::string folder = Folder.Path();
    const std::string leftover = Folder.Write("song.wav.k3j9x2.part", "half a file");
    // Another process writing: it holds the file's lock.
    const std::string written = Folder.Write("clip.mp4.a1b2c3.part", "being written");
    // A flock lock belongs to the open file, not to the process, so a second open within this
    // process meets it just as it would meet another program's. Opening for reading is enough to
    // take it.
    const int writer = open(written.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    // Names that are not of our pattern, and things that are no files.
    for (const char* name : {"a.ABCDEF.part", "b.part", "c.abc12.part", "d.abcdefg.part", ".abcdef.part"})
        Folder.Write(name, "not ours");
    // The folder and the link do have names of the pattern, with six lower-case letters before the
    // ending, so it is their kind that must save them. The link also points at the file being
    // written.
    fs::create_directory(folder + "e.abcdef.part");
    fs::create_symlink(written, folder + "f.abcdef.part");

    // The half-written song is the one entry that has the right name, is a plain file and is not
    // locked.
    EXPECT_EQ(RemoveAbandonedTemporaries(folder), 1);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{".abcdef.part", "a.ABCDEF.part", "b.part", "c.abc12.part",
                                                         "clip.mp4.a1b2c3.part", "d.abcdefg.part", "e.abcdef.part",
                                                         "f.abcdef.part"}));
    // Closing the descriptor gives up the lock, which turns clip.mp4.a1b2c3.part into a leftover
    // for the next clean-up.
    close(writer);

    // A conversion of this process, complete but not yet renamed, keeps its
    // file; the writer that closed above is gone now.
    int removedMeanwhile = -1;
    // Runs while the finished conversion still has its temporary name. The count starts at -1, so
    // a hook that is never called cannot pass for a clean-up that removed nothing.
    const TBeforeFinalName hook([&](const std::string&) { removedMeanwhile = RemoveAbandonedTemporaries(folder); });
    const TTaskEnd end = RunTask(folder + "out.wav", eoKeep);
    EXPECT_TRUE(end.Finished) << end.Message;
    // One is the clip whose lock was given up. Two would mean that the clean-up also took the file
    // of the conversion in progress.
    EXPECT_EQ(removedMeanwhile, 1);
    EXPECT_FALSE(fs::exists(written));
    EXPECT_TRUE(ProbeMedia(folder + "out.wav").Ok);
}
