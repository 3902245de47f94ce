#pragma once

#include "util/StrUtils.h"

#include <string>
#include <string_view>

namespace TlxUtils {

// Full path of the running program file. Tests may point it elsewhere, so
// that the program folder (and the portable marker in it) is theirs.
std::string ProgramFileName();
void OverrideProgramFileName(const std::string& fileName);  // empty: the real one

// True when "PortableEdition.ini" exists in the program folder.
bool IsPortableEdition();

// "1.0 (Build 4)" or "2.01.03 (Build 15)": a part is "0" when zero, else at
// least two digits; the release part is left out when zero.
std::string VersionText(unsigned major, unsigned minor, unsigned build, unsigned release);

bool TextInList(std::string_view text, const TStringList& list, bool ignoreCase);

}  // namespace TlxUtils
