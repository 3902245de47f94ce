/*
 * Opens a help page through TShellUtils, trying the topic page first and falling back to the main
 * page when the topic is missing or fails to open.
 */
#include "util/HelpUtils.h"

#include "util/FileUtils.h"
#include "util/ShellUtils.h"

namespace THelpUtils {

bool ShowHelp(const std::string& helpFile, const std::string& topic)
{
    if (!TFileUtils::FileExists(helpFile))
        return false;
    if (!topic.empty()) {
        const std::string page = TFileUtils::ExtractFilePath(helpFile) + topic;
        if (TFileUtils::FileExists(page) && TShellUtils::ShellOpenFile(page))
            return true;
    }
    return TShellUtils::ShellOpenFile(helpFile);
}

}  // namespace THelpUtils
