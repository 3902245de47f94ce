#pragma once

#include <stdexcept>
#include <string>

class TProfile;

// A profile file is data that may come from anywhere (shared by others,
// downloaded), so what it asks of the engine is checked when it is loaded:
// its container must be one that writes a single ordinary file, and its
// extension must be a plain one, so that the output stays one file in the
// output folder. The container is looked up in the media libraries when they
// are loaded; a fixed list of the libraries' muxers that write no file of
// their own, several files or to the network stands in before that.
class EProfileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace TProfileCheck {

// Empty when the profile may be used; else why not, naming the attribute.
std::string Problem(const TProfile& profile);
// Raises EProfileRefused with the problem, if there is one.
void Check(const TProfile& profile);

// True when a muxer name (or one of the comma-separated names of one muxer)
// is on the fixed list.
bool IsListedMuxer(const std::string& name);
// True when the extension (without dot) makes the libraries pick a muxer of
// the fixed list.
bool IsListedExtension(const std::string& extension);

}  // namespace TProfileCheck
