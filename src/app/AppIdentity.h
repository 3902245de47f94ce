#pragma once

#include <string>

// The names the program shows of itself: the current language's "Local.ini"
// may override the build's product and company names. The program's folders
// are in appdirs/AppFolders.h.
namespace TAppInfo {

std::string ProductName();
std::string CompanyName();
// "Copyright(C) 2009 - <year> <company>" in the current language.
std::string CopyrightText();
std::string CopyrightText(int currentYear);

}  // namespace TAppInfo
