/*
 * Turns system and library error codes into failure causes, and causes into their texts, using
 * constant tables only. A text is found by the cause's numeric value, so the table must follow the
 * enumeration. Output and input errors are mapped apart because the same code means different
 * things: ENOENT is a missing folder for an output, but an unreadable source for an input.
 */
#include "engine/FailureCause.h"

#include <array>
#include <cerrno>

namespace {

// A new cause must be added here and to Texts, with both sizes raised. An entry left out while the
// size grows would silently become None here and empty texts there.
constexpr std::array<TFailureCause, 12> Causes{
    TFailureCause::None,          TFailureCause::NoSound,          TFailureCause::NoVideo,
    TFailureCause::Damaged,       TFailureCause::UnsupportedCodec, TFailureCause::DiskFull,
    TFailureCause::NoPermission,  TFailureCause::FolderMissing,    TFailureCause::NameTooLong,
    TFailureCause::OutputExists,  TFailureCause::EncoderRefused,   TFailureCause::Other};

// In the order of the enumeration.
constexpr std::array<TFailureCauseText, 12> Texts{{
    {"", "", ""},
    {"CauseNoSound", "The file has no sound, which this profile needs.", "no-sound"},
    {"CauseNoVideo", "The file has no video, which this profile needs.", "no-video"},
    {"CauseDamaged", "The file cannot be read or is damaged.", "damaged"},
    {"CauseUnsupportedCodec", "The file or the profile uses a codec that this program cannot handle.",
     "unsupported-codec"},
    {"CauseDiskFull", "There is not enough space left on the disk for the output file.", "disk-full"},
    {"CauseNoPermission", "The program is not allowed to read the file or to write the output file.",
     "no-permission"},
    {"CauseFolderMissing", "The output folder does not exist.", "folder-missing"},
    {"CauseNameTooLong", "The output file's name is too long for the output folder.", "name-too-long"},
    {"CauseOutputExists", "A file with the output file's name exists already.", "output-exists"},
    {"CauseEncoderRefused", "The encoder refused the profile's settings for this file.", "encoder-refused"},
    {"CauseOther", "The file could not be converted.", "other"},
}};

}  // namespace

const TFailureCauseText& FailureCauseText(TFailureCause cause)
{
    const auto index = static_cast<size_t>(cause);
    // A value outside the enumeration gets the last entry, so Other must stay last. The reference
    // stays valid for the whole run of the program.
    return Texts[index < Texts.size() ? index : Texts.size() - 1];
}

const TFailureCause* FailureCausesBegin()
{
    return Causes.data();
}

const TFailureCause* FailureCausesEnd()
{
    // Points one past the last cause, so a loop must stop before reading it.
    return Causes.data() + Causes.size();
}

TFailureCause OutputErrorCause(int error)
{
    switch (error) {
    case ENOSPC:
    // An exhausted quota or a file over the size limit counts as a full disk, even if the disk has
    // room.
    case EDQUOT:
    case EFBIG:
        return TFailureCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return TFailureCause::NoPermission;
    // Creating a file does not need the file to exist, so these errors point to the path leading
    // to it.
    case ENOENT:
    case ENOTDIR:
        return TFailureCause::FolderMissing;
    case ENAMETOOLONG:
        return TFailureCause::NameTooLong;
    case EEXIST:
        return TFailureCause::OutputExists;
    default:
        return TFailureCause::Other;
    }
}

// A code of -ENOSPC becomes DiskFull. Zero and positive codes give Other, as do the library's own
// negative codes, which match no errno case once negated.
TFailureCause OutputLibraryErrorCause(int code)
{
    // The libraries' codes for system errors are the negated errno values.
    return code < 0 ? OutputErrorCause(-code) : TFailureCause::Other;
}

// Everything but the two permission errors counts as Damaged, even a source that does not exist,
// so call it only after a failure.
TFailureCause InputErrorCause(int code)
{
    return code == -EACCES || code == -EPERM ? TFailureCause::NoPermission : TFailureCause::Damaged;
}
