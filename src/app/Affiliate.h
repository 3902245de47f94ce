#pragma once

#include <string>

// "Links.ini" beside the program: an installation's own news address, which
// wins over the language's one when set.
namespace TAffiliate {

std::string FileName();
// Empty when the file or the key is missing.
std::string NewsInfoURL();

}  // namespace TAffiliate
