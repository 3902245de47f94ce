#include "probe/PictureTurn.h"

#include "media/Decoder.h"
#include "media/EntryPoints.h"
#include "media/MediaHandles.h"
#include "media/UnicodeProtocol.h"
#include "probe/FFUtils.h"

#include <algorithm>

namespace {

// The decoders of this library generation that put a turn on the pictures
// they make: JPEG's from its EXIF orientation.
bool PicturesCarryTheirTurn(AVCodecID id)
{
    return id == AV_CODEC_ID_MJPEG;
}

// A stream whose first picture takes longer to come is no photo.
constexpr int MaxPackets = 32;

int FirstPictureRotation(const AVFormatContext* context, int index)
{
    if (!context->url)
        return 0;
    // The name as it stands, never as a numbered sequence of images.
    TDictionary options;
    AVUtilLib.av_dict_set(options.Address(), "pattern_type", "none", 0);
    AVFormatContext* opened = nullptr;
    if (OpenInputContext(&opened, context->url, context->iformat, options.Address()) < 0)
        return 0;
    const TInputContextPtr second(opened);
    const AVStream* stream = context->streams[index];
    if (static_cast<unsigned>(index) >= second->nb_streams ||
        second->streams[index]->codecpar->codec_id != stream->codecpar->codec_id)
        return 0;
    TDecoder decoder;
    TPacketPtr packet(AVCodecLib.av_packet_alloc());
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    if (!packet || !frame || decoder.OpenStream(stream) < 0)
        return 0;
    int turn = -1;
    const auto take = [&turn](const AVFrame* picture) {
        if (turn < 0)
            turn = FrameRotation(picture);
    };
    for (int packets = 0; turn < 0 && packets < MaxPackets && AVFormatLib.av_read_frame(second.get(), packet.get()) >= 0;) {
        if (packet->stream_index == index) {
            ++packets;
            decoder.Decode(packet.get(), frame.get(), take);
        }
        AVCodecLib.av_packet_unref(packet.get());
    }
    if (turn < 0)
        decoder.Decode(nullptr, frame.get(), take);
    return std::max(turn, 0);
}

}  // namespace

int UprightRotation(const AVFormatContext* context, int index)
{
    const AVStream* stream = context->streams[index];
    if (HasDisplayMatrix(stream) || !IsMovingPictures(stream) || !PicturesCarryTheirTurn(stream->codecpar->codec_id))
        return DisplayRotation(stream);
    return FirstPictureRotation(context, index);
}
