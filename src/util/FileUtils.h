#pragma once

#include "util/StrUtils.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <utility>

// A file that could not be opened; the text names the file and the reason.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that could not be written or deleted: the file and the system's
// reason, kept apart so that a window can word its own message.
class EFileError : public std::runtime_error {
public:
    EFileError(const std::string& what, std::string fileName, std::string reason)
        : std::runtime_error(what), FFileName(std::move(fileName)), FReason(std::move(reason))
    {
    }
    const std::string& FileName() const { return FFileName; }
    const std::string& Reason() const { return FReason; }

private:
    std::string FFileName;
    std::string FReason;
};

namespace TFileUtils {

inline constexpr char PathDelim = '/';

// Attribute bits of directory entries, as FindFiles takes them. On this
// platform a name starting with "." counts as hidden and a file that the user
// cannot write as read-only.
enum : unsigned {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x40,
    faOrdinaryFiles = faReadOnly | faHidden | faSysFile | faArchive,  // 39
};

enum class TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config) and the
// documents folder; both are created when missing, have no trailing
// separator, and are empty when the user has no home.
std::string AppDataFolder();
std::string DocumentsFolder();

std::string BaseName(const std::string& path);                   // "a/b.c.mp3" -> "b.c"
std::string ExtractFilePath(const std::string& path);            // "a/b.mp3" -> "a/"
std::string ExtractFileName(const std::string& path);            // "a/b.mp3" -> "b.mp3"
std::string ExtractFileExt(const std::string& path);             // "a/b.mp3" -> ".mp3"
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);

bool FileExists(const std::string& path);       // an existing non-folder
bool DirectoryExists(const std::string& path);
// What an existing entry is when it is no ordinary file (links followed):
// "a folder", "a FIFO", "a socket" or "a device"; empty for an ordinary file
// and for a name that does not exist. Reading a FIFO or a device may wait
// for ever, so sources are asked this before they are opened.
std::string SpecialFileKind(const std::string& path);
bool ForceDirectories(const std::string& path);  // creates all missing parents
// Whether ForceDirectories would succeed, creating nothing: the folder exists,
// or its nearest existing parent is a folder the user may write to.
bool CanForceDirectories(const std::string& path);
// The folder itself when it exists, else its nearest existing parent (with a
// trailing separator); empty when a file stands in the way.
std::string NearestExistingFolder(const std::string& path);

// Full paths of the entries of `folder` whose names match `mask` (wildcards
// "*" and "?", case ignored) and whose attribute bits share a bit with
// `attributes`; entries without bits match when no volume, folder or link bit
// is asked for. The order is the directory listing's.
TStringList FindFiles(const std::string& folder, const std::string& mask,
                      unsigned attributes = faOrdinaryFiles);

// Opens a file, retrying a failed open every `retryDelay` up to 4 times; the
// last failure is raised as EFOpenError.
std::unique_ptr<std::fstream> OpenFileStream(const std::string& fileName, TFileMode mode,
                                             std::chrono::milliseconds retryDelay = std::chrono::milliseconds(500));

// Size in bytes, -1 when the file cannot be opened or sized.
int64_t FileSize(const std::string& fileName);

// The name itself when no such file exists, else "name[n].ext" with the
// smallest n that is free; a "[n]" index already at the end of the name is
// replaced, not extended.
std::string MakeUniqueFileName(const std::string& fileName);
// The rule of MakeUniqueFileName with another test of what is taken: the
// name with a "[n]" index that ends it dropped, then "name[1].ext",
// "name[2].ext", ...; the first one that `taken` answers false for.
std::string FirstFreeName(const std::string& fileName, const std::function<bool(const std::string&)>& taken);

// 0 when `fileName` fits the limits of the file system it would be made on
// (its last part the name limit, the whole the path limit, as the nearest
// existing folder reports them), else ENAMETOOLONG.
int CheckNameLength(const std::string& fileName);

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& fileName, std::string& content);

// The content of a file that starts with the UTF-8 byte-order mark, without
// the mark; empty text when the file is missing or has no mark.
std::string ReadUtf8TextFile(const std::string& fileName);

// The file that a name stands for: a symbolic link's target (followed
// through further links), else the name itself.
std::string ResolveLinks(const std::string& fileName);

// Writes all `size` bytes to `fd` through `write` (the system's ::write, or
// a test's stand-in), going on after interrupted and partial writes: 0, or
// the errno of the write that failed (EIO for one that wrote nothing).
int WriteAll(int fd, const void* data, size_t size, ssize_t (*write)(int, const void*, size_t));

// Creates a file that did not exist and opens it for writing, under the
// first name `nextName` gives that is free (at most 100 tries), with
// O_CREAT | O_EXCL | O_CLOEXEC and `flags`: its descriptor, with `name` set,
// or -1 and errno (EEXIST when every name tried was taken).
int CreateNewFile(const std::function<std::string()>& nextName, int flags, std::string& name);

// Gives the file `from` the name `to` only when no file, folder or link has
// that name, in one step: 0, or the errno of the failure (EEXIST when the
// name is taken). File systems that cannot rename that way get a hard link
// and the removal of the old name.
int RenameNoReplace(const std::string& from, const std::string& to);

// Writes `content` to a temporary file of its own beside the file and renames
// it over the file, so that a crash never leaves a truncated file behind and
// concurrent writers never share a temporary. A symbolic link is written
// through to its target, which keeps its permissions. A failure leaves the
// reason in errno.
bool WriteFileAtomically(const std::string& fileName, const std::string& content);

}  // namespace TFileUtils
