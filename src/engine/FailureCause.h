#pragma once

// Why a task failed, in the few kinds a person can do something about. Each
// failure of a task carries one beside the engine's own text, which stays
// for reports.

#include <string_view>

enum class TFailureCause {
    None,              // the task did not fail
    NoSound,           // the profile makes sound only, and the source has none
    NoVideo,           // the profile's container needs pictures, and the source has none
    Damaged,           // the source cannot be read, or holds nothing that decodes
    UnsupportedCodec,  // no decoder or encoder for a stream
    DiskFull,
    NoPermission,
    FolderMissing,     // the output folder does not exist
    NameTooLong,       // the output's name is too long for its folder
    OutputExists,      // a file stands at the output's name and must not be replaced
    EncoderRefused,    // an encoder or the container refused the settings
    Other,
};

struct TFailureCauseText {
    std::string_view Key;      // of the program's message catalogue
    std::string_view English;  // the catalogue's built-in text
    std::string_view Name;     // fixed, for scripts ("no-sound")
};

const TFailureCauseText& FailureCauseText(TFailureCause cause);
// Every cause, None first.
const TFailureCause* FailureCausesBegin();
const TFailureCause* FailureCausesEnd();

// What an error of the system (an errno value) while creating or writing an
// output means; Other for the rest.
TFailureCause OutputErrorCause(int error);
// The same for a media library's error code (AVERROR(errno)).
TFailureCause OutputLibraryErrorCause(int code);
// What an error while opening a source means: no permission, or a source
// that cannot be read.
TFailureCause InputErrorCause(int code);
