#pragma once

#include "engine/FailureCause.h"

#include <stdexcept>
#include <string>

// Every error the transcoding engine raises; the text is fixed English, the
// cause says what kind of failure it is (Other unless told).
class FFmpegException : public std::runtime_error {
public:
    explicit FFmpegException(const std::string& text, TFailureCause cause = TFailureCause::Other)
        : std::runtime_error(text), FCause(cause)
    {
    }
    explicit FFmpegException(const char* text, TFailureCause cause = TFailureCause::Other)
        : std::runtime_error(text), FCause(cause)
    {
    }

    TFailureCause Cause() const noexcept { return FCause; }

private:
    TFailureCause FCause;
};
