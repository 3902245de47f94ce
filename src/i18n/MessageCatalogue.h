#pragma once

#include <string_view>
#include <vector>

// One message of a catalogue: its key in the language file and its
// built-in English text.
struct TMessageEntry {
    std::string_view Key;
    std::string_view English;
};

using TMessageTable = std::vector<TMessageEntry>;

#include <string>

namespace TlxMessageFormat {

// Fills a message's placeholders: "%0:s", "%1:s" by index (a translation may
// reorder them), a plain "%s" by the argument after the last one used, "%%"
// as a percent sign. A placeholder without argument becomes empty.
std::string Format(std::string_view format, const std::vector<std::string>& args);

}  // namespace TlxMessageFormat
