#pragma once

#include <cstdint>
#include <string>

// The levels of constant quality a video profile may ask for in place of a
// bit rate.
enum class TQualityLevel { None, High, Medium, Small };

// What a quality level means: its name in a profile file, and per encoder the
// options that ask for it. Encoders without a quality mode of their own get
// none; the profile's bit rate applies to them.
class TVideoQuality {
public:
    // "High", "Medium", "Small" in any case; None for anything else.
    static TQualityLevel Parse(const std::string& text);
    static std::string StoredName(TQualityLevel level);  // empty for None

    // The engine's encoder name; false for None, too.
    static bool Supports(const std::string& encoder, TQualityLevel level = TQualityLevel::Medium);
    // The encoder's option text (name=value lines) for the level: its
    // constant rate factor, and no target rate. Empty when unsupported.
    static std::string EncoderOptions(const std::string& encoder, TQualityLevel level);

    // The usual bit/s of a 640x360 picture at the level, for size
    // estimates; -1 for None.
    static int32_t EstimatedBitrate(TQualityLevel level);
};
