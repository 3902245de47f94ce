/*
 * Compares the kinds of stream in a source with what a profile's container and type require.
 * MissingSourceStream scans the streams once and then tests the causes in order, asking
 * NeedsPictures only when moving pictures are absent.
 */
#include "conversion/SourceCheck.h"

#include "media/EntryPoints.h"
#include "probe/FFUtils.h"
#include "profiles/FFmpegProfile.h"
#include "profiles/Profile.h"

#include <cstring>

namespace {

// A container that cannot be written without a picture stream.
bool NeedsPictures(const TProfile& profile)
{
    const std::string format = TFFmpegProfile::ContainerFormat(profile.Format());
    const std::string name = "output" + profile.GetFileExt();
    const AVOutputFormat* guessed = AVFormatLib.av_guess_format(format.empty() ? nullptr : format.c_str(),
                                                                name.c_str(), nullptr);
    // An unknown container counts as having no such need, so the source is not refused here.
    if (!guessed)
        return false;
    // DV frames carry their sound inside the pictures.
    return std::strcmp(guessed->name, "dv") == 0 ||
           (guessed->audio_codec == AV_CODEC_ID_NONE && guessed->video_codec != AV_CODEC_ID_NONE);
}

}  // namespace

TFailureCause MissingSourceStream(const TProfile& profile, const AVFormatContext* source)
{
    // Without an open source there is nothing to judge, so no cause is given.
    if (!source)
        return TFailureCause::None;
    bool sound = false;
    bool pictures = false;
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* stream = source->streams[i];
        sound = sound || stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        pictures = pictures || IsMovingPictures(stream);
    }
    // Comes first, so that a source with neither is reported as damaged and not as lacking sound.
    if (!sound && !pictures)
        return TFailureCause::Damaged;
    if (profile.IsAudioOnly())
        return sound ? TFailureCause::None : TFailureCause::NoSound;
    if (!pictures && NeedsPictures(profile))
        return TFailureCause::NoVideo;
    return TFailureCause::None;
}
