/*
 * Keeps the program's user-visible messages as one table of keys and English texts, and hands them
 * out in the user's language. Each lookup runs through Get, which finds the key in the table and
 * passes it with its English text to TlxMultiLang. The named accessors are fixed-key calls of Get,
 * while the two settings methods also fill in the placeholders. For the other texts with
 * placeholders the caller runs TlxMessageFormat::Format on the result, as the profile dialog does
 * with its delete question.
 */
#include "i18n/OvxMessages.h"

#include "i18n/lxMultiLang.h"

#include <stdexcept>

const TOvxRSStore& TOvxRSStore::Instance()
{
    // Made on the first call, not at program start, so code that runs during static initialisation
    // can already ask for messages. The language guarantees a single construction even when
    // several threads make the first call together.
    static const TOvxRSStore instance;
    return instance;
}

// Gives out the whole table by reference, in the order written here; the texts are the English
// ones, not translated.
const TMessageTable& TOvxRSStore::Messages()
{
    // The entries hold string views, not copies. That works because they point at literals, which
    // live as long as the program; a text put together at run time would leave a dangling view
    // here. In a text split over two literals, the space at the end of the first piece is what
    // separates the words once they are joined. Percent signs meant for the reader are doubled in
    // texts that go through Format: "Overall: %0:s%%" with the argument 42 becomes "Overall: 42%".
    static const TMessageTable messages = {
        {"ConvertResult_Wait", "Wait"},
        {"ConvertResult_Finish", "Finish"},
        {"ConvertResult_Error", "Error"},
        {"QueryCancelConvert", "Are you sure you want to cancel convert files?"},
        // the conversion window
        {"ConvertElapsedFmt", "Elapsed: %0:s"},
        {"ConvertTimeLeftFmt", "Time left: %0:s"},
        {"ConvertDoneNotifyFmt", "Converted %0:s of %1:s files"},
        {"ConvertFailedNotifyFmt", "%0:s failed"},
        {"CopyrightFmt", "Copyright(C) %0:s %1:s"},
        {"SelectOutputFolderCaption", "Please select a output folder:"},
        {"ProfileNameCannotBeEmpty", "Please enter the name of profile."},
        {"ProfileAlreadyExists", "The name of profile already exists."},
        {"SaveProfileAsCaption", "Save Profile As"},
        {"RenameProfileCaption", "Rename Profile"},
        {"QueryDeleteFmt", "Are you sure you want to delete '%0:s'?"},
        // convoy-cli
        {"CliProfileFmt", "Profile: %0:s"},
        {"CliNotConvertedFmt", "%0:s: not converted: %1:s"},
        {"CliOverallFmt", "Overall: %0:s%%"},
        {"CliInterrupted", "Interrupted: stopping the run"},
        {"CliStoppedBeforeEnd", "stopped before the end"},
        {"CliSummaryFmt", "Converted %0:s of %1:s files"},
        {"CliSummaryStoppedFmt", "Converted %0:s of %1:s files (stopped)"},
        {"CliDoneFmt", "done: %0:s -> %1:s"},
        {"CliFailedFmt", "failed: %0:s"},
        {"CliSkippedFmt", "not converted: %0:s: %1:s"},
        {"CliFolderUnwritableFmt", "the output folder '%0:s' cannot be written to"},
        {"CliDryRun", "Dry run: nothing is converted or written"},
        {"CliReplacesExisting", "replaces an existing file"},
        {"CliFolderCreatedFmt", "The output folder '%0:s' does not exist yet; the run would create it."},
        {"CliProblemFmt", "Problem: %0:s"},
        {"CliWouldReplaceFmt", "'%0:s' would replace an existing file"},
        {"CliEstimateFmt", "Estimated output size: %0:s; free space in the output folder: %1:s"},
        {"CliNotEnoughSpaceFmt", "the estimated output size (%0:s) exceeds the free space of the output folder (%1:s)"},
        {"CliDryRunSummaryFmt", "Would convert %0:s of %1:s files"},
        {"CliVerifying", "Verifying"},
        {"CliVerified", "Verified"},
        {"CliVerifyFailedFmt", "verification failed: %0:s"},
        {"CliNotVerified", "not verified: the run was stopped"},
        {"CliWarningFmt", "Warning: %0:s"},
        {"CliUnknownSize", "unknown"},
        // checks of converted files
        {"VerifyCannotOpenFmt", "the output cannot be opened: %0:s"},
        {"VerifyNoVideo", "the output has no video stream"},
        {"VerifyNoAudio", "the output has no audio stream"},
        {"VerifyNoDecoderFmt", "stream #%0:s of the output cannot be decoded"},
        {"VerifyReadErrorFmt", "the output cannot be read to its end: %0:s"},
        {"VerifyDecodeErrorFmt", "stream #%0:s fails to decode after %1:s s: %2:s"},
        {"VerifyNothingDecoded", "the output holds no audio or video that decodes"},
        {"VerifyDurationFmt", "the output lasts %0:s s instead of %1:s s"},
        // the settings file
        {"SettingsUnreadableFmt",
         "The settings file '%0:s' cannot be read (%1:s). The program works with the default settings and leaves "
         "the file as it is."},
        {"SettingsNotSavedFmt", "The settings could not be saved to '%0:s': %1:s"},
        // why a file was not converted (engine/FailureCause.cpp holds the same English texts)
        {"CauseNoSound", "The file has no sound, which this profile needs."},
        {"CauseNoVideo", "The file has no video, which this profile needs."},
        {"CauseDamaged", "The file cannot be read or is damaged."},
        {"CauseUnsupportedCodec", "The file or the profile uses a codec that this program cannot handle."},
        {"CauseDiskFull", "There is not enough space left on the disk for the output file."},
        {"CauseNoPermission", "The program is not allowed to read the file or to write the output file."},
        {"CauseFolderMissing", "The output folder does not exist."},
        {"CauseNameTooLong", "The output file's name is too long for the output folder."},
        {"CauseOutputExists", "A file with the output file's name exists already."},
        {"CauseEncoderRefused", "The encoder refused the profile's settings for this file."},
        {"CauseOther", "The file could not be converted."},
        // the main window
        {"AddingFilesCaption", "Adding Files"},
        {"AddingFilesFmt", "Adding files: %0:s of %1:s"},
        {"AddingFilesCancel", "Cancel"},
        {"FilesNotAdded", "These files do not exist or cannot be read and were not added:"},
        {"MoreFilesFmt", "... and %0:s more"},
        {"HelpNotOpenedFmt", "The help page '%0:s' cannot be opened."},
        {"OpenFailedFmt", "'%0:s' cannot be opened: no program of the desktop took it."},
        {"NoHomePageAddress", "No product home page is set for this build."},
        {"NoUpdateAddress", "No update address is set for this build."},
        {"FilterMediaFiles", "Video/Audio/Picture Files"},
        {"FilterVideoFiles", "Video Files"},
        {"FilterAudioFiles", "Audio Files"},
        {"FilterPictureFiles", "Picture Files"},
        {"FilterAllFiles", "All Files"},
        {"FileMissingFmt", "The file '%0:s' does not exist (any more)."},
        {"FileUnreadableFmt", "The file '%0:s' cannot be read as a media file: %1:s"},
        // the profile dialog's files and the update check on demand
        {"ProfileNotSavedFmt", "The profile could not be saved to '%0:s': %1:s"},
        {"ProfileNotDeletedFmt", "The profile file '%0:s' could not be deleted: %1:s"},
        {"CheckingForUpdatesCaption", "Check for Updates"},
        {"CheckingForUpdates", "Looking for a newer version..."},
        {"CheckingForUpdatesCancel", "Cancel"},
        // constant video quality and loudness
        {"QualityHigh", "Quality: High"},
        {"QualityMedium", "Quality: Medium"},
        {"QualitySmall", "Quality: Small"},
        {"CliQualityEstimate",
         "The video asks for a constant quality: its size is only an estimate from the duration and a usual rate "
         "for the quality level."},
    };
    return messages;
}

// Walks the table from the top and compares keys exactly, case included; were a key listed twice,
// the first entry would win. Nothing is cached here, so every call asks TlxMultiLang again.
// Placeholders come back unfilled.
std::string TOvxRSStore::Get(std::string_view key) const
{
    for (const auto& message : Messages()) {
        if (message.Key == key)
            return TlxMultiLang::Instance().GetString(message.Key, message.English);
    }
    // A key missing from the table is a programming error, not a missing translation, so it raises
    // instead of returning an empty text. The compiler does not check keys: a misspelt one shows
    // up only when that message is asked for.
    throw std::invalid_argument("Unknown message key: " + std::string(key));
}

// The accessors from here on repeat their table key as a string, so renaming a key in the table
// means changing it here too; otherwise the accessor still compiles but throws when called.
std::string TOvxRSStore::ConvertResult_Wait() const { return Get("ConvertResult_Wait"); }
std::string TOvxRSStore::ConvertResult_Finish() const { return Get("ConvertResult_Finish"); }
std::string TOvxRSStore::ConvertResult_Error() const { return Get("ConvertResult_Error"); }
std::string TOvxRSStore::QueryCancelConvert() const { return Get("QueryCancelConvert"); }
// Returned with both placeholders still in it; the caller supplies the two arguments.
std::string TOvxRSStore::CopyrightFmt() const { return Get("CopyrightFmt"); }
std::string TOvxRSStore::SelectOutputFolderCaption() const { return Get("SelectOutputFolderCaption"); }
std::string TOvxRSStore::ProfileNameCannotBeEmpty() const { return Get("ProfileNameCannotBeEmpty"); }
std::string TOvxRSStore::ProfileAlreadyExists() const { return Get("ProfileAlreadyExists"); }
std::string TOvxRSStore::SaveProfileAsCaption() const { return Get("SaveProfileAsCaption"); }
std::string TOvxRSStore::RenameProfileCaption() const { return Get("RenameProfileCaption"); }
// Takes one argument, the profile's name: with "TV" the dialog asks "Are you sure you want to
// delete 'TV'?".
std::string TOvxRSStore::QueryDeleteFmt() const { return Get("QueryDeleteFmt"); }

// Returns the finished sentence, with no placeholders left for the caller to fill.
std::string TOvxRSStore::SettingsUnreadable(const std::string& fileName, const std::string& reason) const
{
    // The position in the list is the placeholder's number: the file name is %0:s and the reason
    // %1:s. Keep this order even if a translation names the reason first, since translations refer
    // to the arguments by index.
    return TlxMessageFormat::Format(Get("SettingsUnreadableFmt"), {fileName, reason});
}

std::string TOvxRSStore::SettingsNotSaved(const std::string& fileName, const std::string& reason) const
{
    // With "a.ini" and "disk full" the English text reads "The settings could not be saved to
    // 'a.ini': disk full".
    return TlxMessageFormat::Format(Get("SettingsNotSavedFmt"), {fileName, reason});
}
