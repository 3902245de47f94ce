#pragma once

#include <span>
#include <string>

// What ffprobe must find in the output of a profile.
struct TProfileCase {
    const char* File;         // in the program's Profiles folder
    const char* FormatName;   // ffprobe's format_name
    const char* VideoCodec;   // empty: an audio profile, whose outputs have no video
    const char* AudioCodec;
    const char* FrameSize;    // empty: the source's
};

// One case for each profile that the program ships, in file name order.
std::span<const TProfileCase> ShippedProfileCases();

// The path of a shipped profile's file.
std::string ShippedProfile(const TProfileCase& c);
