#include "profiles/VideoQuality.h"

#include "util/StrUtils.h"

#include <algorithm>
#include <iterator>

namespace {

struct TRateFactors {
    const char* Encoder;
    int High;
    int Medium;
    int Small;
};

// Rate factors that give about the same picture on each encoder: each
// encoder's scale has its own range and steepness.
constexpr TRateFactors RateFactors[] = {
    {"libx264", 20, 23, 28},
    {"libx265", 22, 26, 31},
    {"libvpx-vp9", 28, 34, 42},
    {"libsvtav1", 26, 34, 44},
    {"libaom-av1", 26, 34, 44},
};

const TRateFactors* FactorsOf(const std::string& encoder)
{
    const auto found = std::find_if(std::begin(RateFactors), std::end(RateFactors),
                                    [&](const TRateFactors& f) { return encoder == f.Encoder; });
    return found == std::end(RateFactors) ? nullptr : found;
}

constexpr const char* LevelNames[] = {"", "High", "Medium", "Small"};

}  // namespace

TQualityLevel TVideoQuality::Parse(const std::string& text)
{
    for (int i = 1; i < static_cast<int>(std::size(LevelNames)); ++i)
        if (TStrUtils::SameText(text, LevelNames[i]))
            return static_cast<TQualityLevel>(i);
    return TQualityLevel::None;
}

std::string TVideoQuality::StoredName(TQualityLevel level)
{
    return LevelNames[static_cast<int>(level)];
}

bool TVideoQuality::Supports(const std::string& encoder, TQualityLevel level)
{
    return level != TQualityLevel::None && FactorsOf(encoder) != nullptr;
}

std::string TVideoQuality::EncoderOptions(const std::string& encoder, TQualityLevel level)
{
    const TRateFactors* factors = FactorsOf(encoder);
    if (!factors || level == TQualityLevel::None)
        return {};
    const int crf = level == TQualityLevel::High ? factors->High
                    : level == TQualityLevel::Medium ? factors->Medium
                                                     : factors->Small;
    // A target rate would turn the rate factor into a cap (VP9, AV1) or be
    // ignored: none is set.
    return "crf=" + std::to_string(crf) + "\nvb=0";
}

int32_t TVideoQuality::EstimatedBitrate(TQualityLevel level)
{
    switch (level) {
    case TQualityLevel::High: return 2000000;
    case TQualityLevel::Medium: return 1000000;
    case TQualityLevel::Small: return 500000;
    case TQualityLevel::None: break;
    }
    return -1;
}
