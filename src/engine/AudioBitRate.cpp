#include "engine/AudioBitRate.h"

#include "media/CodecContext.h"
#include "media/EntryPoints.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

// kbit/s: the rates of the MPEG audio and AC-3 tables, which the other
// encoders take too.
constexpr int64_t UsualRates[] = {8,   16,  24,  32,  40,  48,  56,  64,  80,  96,  112, 128, 144,
                                  160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// kbit/s: the rates AC-3 codes; its encoder takes any other and codes the
// nearest of these.
constexpr int64_t Ac3Rates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                192, 224, 256, 320, 384, 448, 512, 576, 640};

// The nearest to `wanted` of `rates` (kbit/s, rising), the lower of two as
// near; in bit/s.
template <size_t N>
int64_t Nearest(const int64_t (&rates)[N], int64_t wanted)
{
    int64_t best = rates[0] * 1000;
    for (const int64_t kbits : rates)
        if (std::llabs(kbits * 1000 - wanted) < std::llabs(best - wanted))
            best = kbits * 1000;
    return best;
}

// Whether the encoder opens with the context's settings at `bitRate`. Its
// complaints about the rates it refuses stay out of the log: they are
// questions, not failures.
bool Opens(const AVCodec* encoder, const AVCodecContext* codec, int64_t bitRate)
{
    TCodecContext scratch(encoder);
    if (!scratch || AVUtilLib.av_channel_layout_copy(&scratch->ch_layout, &codec->ch_layout) < 0)
        return false;
    scratch->sample_rate = codec->sample_rate;
    scratch->profile = codec->profile;
    scratch->sample_fmt = codec->sample_fmt;
    scratch->time_base = codec->time_base;
    scratch->flags = codec->flags;
    scratch->compression_level = codec->compression_level;
    scratch->bit_rate = bitRate;
    scratch->thread_count = 1;
    scratch->log_level_offset = 64;
    return scratch.Open(encoder) >= 0;
}

// The range that the encoders which take any rate but code another one
// have by their format: AAC carries at most 6144 bits per channel in a frame
// of 1024 samples; MP3 has its table of rates per MPEG version, by sample
// rate (AC-3's table is Ac3Rates). Zero: no such bound.
void DocumentedRange(const AVCodecContext* codec, int64_t& lowest, int64_t& highest)
{
    lowest = highest = 0;
    const int64_t rate = codec->sample_rate;
    if (codec->codec_id == AV_CODEC_ID_AAC && rate > 0)
        highest = 6144 * int64_t{codec->ch_layout.nb_channels} * rate / 1024;
    if (codec->codec_id == AV_CODEC_ID_MP3) {
        lowest = rate >= 32000 ? 32000 : 8000;
        highest = rate >= 32000 ? 320000 : rate >= 16000 ? 160000 : 64000;
    }
}

}  // namespace

int64_t AcceptedAudioBitRate(const AVCodec* encoder, const AVCodecContext* codec)
{
    int64_t wanted = codec->bit_rate;
    if (wanted <= 0 || (codec->flags & AV_CODEC_FLAG_QSCALE))
        return wanted;
    int64_t lowest = 0;
    int64_t highest = 0;
    DocumentedRange(codec, lowest, highest);
    if (highest > 0)
        wanted = std::clamp(wanted, lowest, highest);
    if (codec->codec_id == AV_CODEC_ID_AC3)
        wanted = Nearest(Ac3Rates, wanted);
    if (Opens(encoder, codec, wanted))
        return wanted;
    std::vector<int64_t> rates;
    for (const int64_t kbits : UsualRates)
        if (kbits * 1000 != wanted)
            rates.push_back(kbits * 1000);
    std::stable_sort(rates.begin(), rates.end(), [wanted](int64_t a, int64_t b) {
        const int64_t da = std::llabs(a - wanted);
        const int64_t db = std::llabs(b - wanted);
        return da < db || (da == db && a < b);
    });
    for (const int64_t rate : rates)
        if (Opens(encoder, codec, rate))
            return rate;
    return codec->bit_rate;
}
