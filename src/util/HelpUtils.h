#pragma once

#include <string>

namespace THelpUtils {

// Shows a help page in the browser. `helpFile` is the language's main help
// page; `topic` names a page beside it ("about.html"). Nothing happens when
// the help file does not exist; a missing topic page shows the main page.
bool ShowHelp(const std::string& helpFile, const std::string& topic = {});

}  // namespace THelpUtils
