#pragma once

#include <string>

// Creation time and metadata of an output file.
struct TStreamInfo {
    // Day count since 1899-12-30 in local time. 0: the output's creation time
    // is the moment it is written; greater than 0: that time; negative: none.
    double Timestamp = -1.0;
    int Year = -1;   // metadata "year" when > 0
    int Track = -1;  // metadata "track" when > 0
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};
