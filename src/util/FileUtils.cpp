/*
 * Wraps POSIX calls and std::filesystem in free functions for paths, folder listings, reading
 * files and replacing them in one step. The path functions work on the text alone, cut at the last
 * slash, and the others build on them. WriteFileAtomically ties the lower pieces together:
 * ResolveLinks picks the target, CreateNewFile makes the temporary, WriteAll fills it and a rename
 * puts it in place. Failures come back in each function's own form: an empty string, false, -1, an
 * errno value or, from OpenFileStream, an exception. The state kept between calls is the counter
 * that numbers the temporaries.
 */
#include "util/FileUtils.h"

#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <fnmatch.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TFileUtils {
namespace {

// The result of ForceDirectories is dropped: the name comes back even when the folder could not be
// made, so a caller finds that out on first use.
std::string EnsureFolder(std::string folder)
{
    if (folder.empty())
        return {};
    folder = ExcludeTrailingPathDelimiter(folder);
    ForceDirectories(folder);
    return folder;
}

// The folder must end with a separator, since the entry's name is appended as it is. An entry that
// cannot be examined, such as one deleted since the listing, has no bits.
unsigned AttributesOf(const std::string& folder, const dirent& entry)
{
    struct stat info {};
    const std::string path = folder + entry.d_name;
    if (lstat(path.c_str(), &info) != 0)
        return 0;
    unsigned bits = 0;
    // A link gets its own bit plus those of what it points to, so a link to a folder carries
    // faSymLink and faDirectory. A dangling link keeps faSymLink alone.
    if (S_ISLNK(info.st_mode)) {
        bits |= faSymLink;
        if (stat(path.c_str(), &info) != 0)
            return bits;
    }
    if (S_ISDIR(info.st_mode))
        bits |= faDirectory;
    else if (S_ISREG(info.st_mode))
        bits |= faArchive;
    else
        bits |= faSysFile;
    if (entry.d_name[0] == '.')
        bits |= faHidden;
    if (access(path.c_str(), W_OK) != 0)
        bits |= faReadOnly;
    return bits;
}

std::ios::openmode OpenModeOf(TFileMode mode)
{
    switch (mode) {
    case TFileMode::fmOpenRead: return std::ios::in | std::ios::binary;
    // The in flag is needed although the file is for writing: out by itself would empty an
    // existing file on opening. With both, a missing file fails to open instead of being created.
    case TFileMode::fmOpenWrite: return std::ios::out | std::ios::in | std::ios::binary;
    case TFileMode::fmOpenReadWrite: return std::ios::in | std::ios::out | std::ios::binary;
    case TFileMode::fmCreate: return std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
    }
    return std::ios::in | std::ios::binary;
}

// One optional sign and one to nine digits. The text is only tested, not converted, so "007"
// passes and an empty index does not.
bool IsInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return !text.empty() && text.size() <= 9
        && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string AppDataFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over in favour of the home folder, as it would otherwise depend
    // on the current directory.
    if (xdg && xdg[0] == '/')
        return EnsureFolder(xdg);
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return EnsureFolder(std::string(home) + "/.config");
}

std::string DocumentsFolder()
{
    // Checked before Qt is asked, so that a user without a home gets an empty name whatever Qt
    // would answer.
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return EnsureFolder(documents.isEmpty() ? std::string(home) + "/Documents" : documents.toStdString());
}

std::string BaseName(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".profile" stays whole.
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

std::string ExtractFilePath(const std::string& path)
{
    const size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    // The folder part goes first, so that a dot in a folder name is not taken for the extension:
    // "a.b/c" has none.
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot);
}

// The new extension brings its own dot. "a/b.mp3" with ".txt" keeps 7 - 4 = 3 characters, "a/b",
// and gives "a/b.txt"; a name without an extension just gets it appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    const std::string oldExt = ExtractFileExt(path);
    return path.substr(0, path.size() - oldExt.size()) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    return (!path.empty() && path.back() == PathDelim) ? path : path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path)
{
    // The size test keeps the root folder "/" from becoming an empty name. One separator is
    // removed, not a run of them.
    return (path.size() > 1 && path.back() == PathDelim) ? path.substr(0, path.size() - 1) : path;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SpecialFileKind(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    // What is left after files, folders, FIFOs and sockets is a character or block device.
    return "a device";
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // The folder itself decides, not the error code: one that existed before, or that another
    // process made meanwhile, counts as success.
    return DirectoryExists(path);
}

std::string NearestExistingFolder(const std::string& path)
{
    std::error_code error;
    // Made absolute first, so that climbing by parent ends at the root even for a relative name.
    // The clean-up of ".." works on the text and does not look at links.
    fs::path current = fs::absolute(fs::path(ExcludeTrailingPathDelimiter(path)), error).lexically_normal();
    if (error)
        return {};
    // An entry that cannot be examined counts as missing and the climb goes on. With "/d" the last
    // that exists, "/d/a/b" goes to "/d/a", then "/d", and gives "/d/".
    while (!fs::exists(current, error)) {
        if (!current.has_relative_path())
            return {};
        current = current.parent_path();
    }
    return fs::is_directory(current, error) ? IncludeTrailingPathDelimiter(current.string()) : std::string();
}

bool CanForceDirectories(const std::string& path)
{
    if (DirectoryExists(path))
        return true;
    const std::string nearest = NearestExistingFolder(path);
    // Making an entry in a folder takes both the write and the search permission on it.
    return !nearest.empty() && access(nearest.c_str(), W_OK | X_OK) == 0;
}

TStringList FindFiles(const std::string& folder, const std::string& mask, unsigned attributes)
{
    TStringList result;
    const std::string base = IncludeTrailingPathDelimiter(folder);
    // "*.*" means every name, with or without an extension.
    const std::string pattern = mask == "*.*" ? std::string("*") : mask;
    const bool plainFilesWanted = (attributes & (faVolumeID | faDirectory | faSymLink)) == 0;

    DIR* dir = opendir(base.c_str());
    if (!dir)
        return result;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // FNM_PERIOD makes a leading dot match only a dot written in the mask, so "*" passes over
        // hidden names whatever attributes are asked for.
        if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0)
            continue;
        const unsigned bits = AttributesOf(base, *entry);
        // Sharing some other bit is not enough for a folder: a hidden or read-only one would
        // otherwise turn up in a search for ordinary files. Links to folders are dropped here too.
        if ((bits & faDirectory) && !(attributes & faDirectory))
            continue;
        if ((bits & attributes) != 0 || (bits == 0 && plainFilesWanted))
            result.push_back(base + entry->d_name);
    }
    closedir(dir);
    return result;
}

std::unique_ptr<std::fstream> OpenFileStream(const std::string& fileName, TFileMode mode,
                                             std::chrono::milliseconds retryDelay)
{
    constexpr int attempts = 5;
    int error = 0;
    // Five tries with four pauses between them: at the default delay of 500 ms the caller is
    // blocked for about 2 s before the exception.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto stream = std::make_unique<std::fstream>(fileName, OpenModeOf(mode));
        if (stream->is_open())
            return stream;
        // Saved at once, as the pause and the destruction of the stream may change errno before
        // the message is built.
        error = errno;
        if (attempt < attempts)
            std::this_thread::sleep_for(retryDelay);
    }
    throw EFOpenError(FormatText("Cannot open file \"%s\". %s", fileName.c_str(),
                                 error ? std::strerror(error) : "Unknown error"));
}

int64_t FileSize(const std::string& fileName)
{
    // The size is taken from an opened descriptor, so a file that exists but may not be read gives
    // -1 as well. Folders open too and are sorted out by their mode.
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const int rc = fstat(fd, &info);
    close(fd);
    return (rc == 0 && !S_ISDIR(info.st_mode)) ? static_cast<int64_t>(info.st_size) : -1;
}

// The name is free at the moment of the test, but nothing reserves it. A caller that must not
// overwrite claims it with RenameNoReplace or an exclusive create.
std::string MakeUniqueFileName(const std::string& fileName)
{
    return FirstFreeName(fileName, [](const std::string& name) { return FileExists(name) || DirectoryExists(name); });
}

// "song[3].mp3" splits into "song[3]" and ".mp3"; the bracket at 4 encloses the integer "3", so
// the stem becomes "song". Then "song.mp3", "song[1].mp3" and so on are offered. The loop has no
// bound of its own: `taken` has to answer false at some point.
std::string FirstFreeName(const std::string& fileName, const std::function<bool(const std::string&)>& taken)
{
    const std::string ext = ExtractFileExt(fileName);
    std::string stem = fileName.substr(0, fileName.size() - ext.size());

    // Strip an index "[n]" that ends the name. The first "[" of the file name
    // counts, and it must not be the name's first character.
    const size_t nameStart = ExtractFilePath(stem).size();
    if (!stem.empty() && stem.back() == ']') {
        const size_t open = stem.find('[', nameStart);
        if (open != std::string::npos && open > nameStart
            && IsInteger(std::string_view(stem).substr(open + 1, stem.size() - open - 2)))
            stem.erase(open);
    }

    std::string candidate = stem + ext;
    for (int n = 1; taken(candidate); ++n)
        candidate = FormatText("%s[%d]%s", stem.c_str(), n, ext.c_str());
    return candidate;
}

int CheckNameLength(const std::string& fileName)
{
    // The limits belong to a file system, so they are asked of a folder that exists already; the
    // target folder may still have to be made. A bare name is measured in the current directory.
    const std::string folder = NearestExistingFolder(ExtractFilePath(fileName).empty() ? "." : ExtractFilePath(fileName));
    if (folder.empty())
        return 0;  // a file stands in the way: the write reports that
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    const long pathMax = pathconf(folder.c_str(), _PC_PATH_MAX);
    std::error_code error;
    const std::string absolute = fs::absolute(fs::path(fileName), error).string();
    const size_t nameLength = ExtractFileName(fileName).size();
    const size_t pathLength = (error ? fileName : absolute).size() + 1;  // with its terminating zero
    // pathconf gives -1 for no limit as well as for a failure, and both count as fitting. Lengths
    // are in bytes, so an accented letter in UTF-8 takes two or more.
    const bool nameFits = nameMax <= 0 || nameLength <= static_cast<size_t>(nameMax);
    const bool pathFits = pathMax <= 0 || pathLength <= static_cast<size_t>(pathMax);
    return nameFits && pathFits ? 0 : ENAMETOOLONG;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These errors mean that the rename flag is not supported. Others, EEXIST among them, are real
    // answers and must not lead to the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // The file system has no such rename: a new link fails as well when the
    // name is taken.
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    // The new name is in place before the old one goes, so the content has a name throughout; for
    // a moment it has both.
    unlink(from.c_str());
    return 0;
}

bool ReadFileBytes(const std::string& fileName, std::string& content)
{
    // Emptied before the open, so that a failed call does not leave the previous content with the
    // caller.
    content.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    // For an empty file this sets the fail bit of `buffer`, not of `in`, so the file still reads
    // as a success with empty content.
    buffer << in.rdbuf();
    content = std::move(buffer).str();
    return !in.bad();
}

std::string ReadUtf8TextFile(const std::string& fileName)
{
    std::string content;
    if (!ReadFileBytes(fileName, content))
        return {};
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (!TStrUtils::StartsWith(content, bom))
        return {};
    return content.substr(bom.size());
}

std::string ResolveLinks(const std::string& fileName)
{
    // Follows the name's own chain of links (not those of its folders), so
    // that a missing target is still found; a loop gives up after 40 hops.
    fs::path path(fileName);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(path, error))
            break;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        // A relative target counts from the link's own folder, not the current directory:
        // "/d/link" pointing to "../x/f" becomes "/d/../x/f".
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

// After a partial write the rest follows: of 10 bytes with 4 taken, the next call starts at offset
// 4 with 6 left. A size of 0 succeeds without a call.
int WriteAll(int fd, const void* data, size_t size, ssize_t (*write)(int, const void*, size_t))
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // Without this a writer that keeps taking nothing would hold the loop for ever.
        if (written == 0)
            return EIO;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int CreateNewFile(const std::function<std::string()>& nextName, int flags, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = nextName();
        // O_EXCL makes the test and the creation one step, so two processes cannot both get the
        // same name.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flags, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        // Another name helps only against a taken one. A missing folder or a refused permission
        // would fail the same way each time, so errno goes straight to the caller.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool WriteFileAtomically(const std::string& fileName, const std::string& content)
{
    // A link is written through: its target gets the new content and keeps
    // its permissions, and the link stays a link.
    const std::string target = ResolveLinks(fileName);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;

    // A name of its own for every write, so that two writers never share a
    // temporary; new files get the usual permissions less the umask.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    // The temporary stands beside the target because a rename works within one file system only.
    // The process id separates processes, the counter the threads and calls within one.
    const int fd = CreateNewFile(
        [&] { return FormatText("%s.%d-%u.tmp~", target.c_str(), static_cast<int>(getpid()), counter++); }, 0, temp);
    if (fd < 0)
        return false;
    if (exists) {
        // Ownership can only be kept by a privileged writer; the attempt is
        // harmless otherwise.
        [[maybe_unused]] const int owned = fchown(fd, existing.st_uid, existing.st_gid);
        // Set after the owner, since a change of owner can clear the set-user and set-group bits.
        // The mask leaves out the file type.
        fchmod(fd, existing.st_mode & 07777);
    }
    // The first call that fails sets errno; the clean-up keeps it for the
    // caller's message.
    int error = WriteAll(fd, content.data(), content.size(), ::write);
    // The content must be on the disk before the rename; otherwise a crash could leave the name on
    // a file whose data never arrived.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Closed whatever happened before, but its error counts only when there was no earlier one.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = ExtractFilePath(target);
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here does not change the result, as the new content already stands under the name.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace TFileUtils
