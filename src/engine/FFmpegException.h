#pragma once

#include <stdexcept>
#include <string>

// Every error the transcoding engine raises; the text is fixed English.
class FFmpegException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
