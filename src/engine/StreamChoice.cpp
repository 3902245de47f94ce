/*
 * Judges input streams by their codec parameters, disposition and decoder, and keeps no state
 * between calls. StreamFlaw gives the verdict on one stream and FlawText words that verdict for a
 * message; Outranks compares two streams, first by the default flag and then by how much picture
 * or sound each carries.
 */
#include "engine/StreamChoice.h"

#include "media/Decoder.h"
#include "probe/FFUtils.h"

#include <cstdint>

namespace {

// The amount of picture or sound a stream carries.
int64_t Extent(const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
        return static_cast<int64_t>(parameters->width) * parameters->height;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
        return parameters->ch_layout.nb_channels;
    return 0;
}

}  // namespace

TStreamFlaw StreamFlaw(const AVStream* stream, const TDecoder& decoder)
{
    // Parameters are tested before the decoder, so a stream lacking both reports sfNoParameters,
    // which rules out a copy as well.
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO &&
        (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0))
        return sfNoParameters;
    if (IsMovingPictures(stream) && (parameters->width <= 0 || parameters->height <= 0))
        return sfNoParameters;
    return decoder.Codec() ? sfNone : sfNoDecoder;
}

std::string FlawText(const AVStream* stream, TStreamFlaw flaw)
{
    if (flaw == sfNoDecoder)
        return "no decoder";
    if (flaw == sfNoParameters)
        return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? "no sample rate or channels" : "no picture size";
    return {};
}

bool Outranks(const AVStream* stream, const AVStream* other)
{
    const bool isDefault = stream->disposition & AV_DISPOSITION_DEFAULT;
    const bool otherDefault = other->disposition & AV_DISPOSITION_DEFAULT;
    if (isDefault != otherDefault)
        return isDefault;
    // 1920x1080 (2073600) outranks 1280x720 (921600); equal extents give false both ways.
    return Extent(stream) > Extent(other);
}
