// The run set-up: stream records, mapping, codec parameters, pass logs,
// opened codecs, metadata maps and headers.

#include "engine/TranscodeRun.h"

#include "engine/CustomFFmpeg.h"
#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "probe/FFUtils.h"
#include "util/StrUtils.h"

#include <cstring>
#include <fstream>
#include <sstream>


namespace {

// Turns the engine's settings and opened media into a run that is ready for its loop. Prepare
// drives the steps in a fixed order: flat tables of input and output streams, a source for each
// output stream, copy or encode parameters, opened codecs, then metadata, bitstream filters,
// output files and headers. The steps share FRun, where streams refer to each other by their place
// in the flat tables, so each step relies on the indexes the earlier ones checked or stored.
// Failures leave as FFmpegException, many with a cause for the caller, and the stream mapping is
// logged on the way out once it is known.
class TMappingFailure : public FFmpegException {
public:
    using FFmpegException::FFmpegException;
};

// Why an output got no stream: the inputs' streams of the kinds it takes
// were all left out as unreadable (a damaged file, or a codec without a
// decoder), or the inputs lack the kind that it needs: sound for a sound
// format, pictures for a picture format.
TFailureCause MissingStreamCause(const AVOutputFormat* format, const std::vector<TInputFileSetup>& inputs,
                                 bool videoDisabled, bool audioDisabled)
{
    // A kind counts as taken when the format names a default codec for it and the settings have
    // not disabled it. A flaw in a stream of a kind that is not taken does not explain the missing
    // output stream.
    const bool takesAudio = format->audio_codec != AV_CODEC_ID_NONE && !audioDisabled;
    const bool takesVideo = format->video_codec != AV_CODEC_ID_NONE && !videoDisabled;
    bool video = false;
    bool audio = false;
    bool flawed = false;
    bool noDecoder = false;
    for (const TInputFileSetup& file : inputs)
        for (unsigned i = 0; i < file.Context->nb_streams; ++i) {
            const AVStream* stream = file.Context->streams[i];
            const bool sound = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
            const bool pictures = IsMovingPictures(stream);
            audio = audio || sound;
            video = video || pictures;
            // A stream without an entry in the flaw list counts as sound, so a short list cannot
            // be read past its end.
            const TStreamFlaw flaw = i < file.Flaws.size() ? file.Flaws[i] : sfNone;
            if (((sound && takesAudio) || (pictures && takesVideo)) && flaw != sfNone) {
                flawed = true;
                // One stream without a decoder is enough to decide: with a damaged stream and one
                // that lacks a decoder, the answer is UnsupportedCodec, not Damaged.
                noDecoder = noDecoder || flaw == sfNoDecoder;
            }
        }
    // Flaws are judged before absence: a file whose sound track is unreadable does have sound, and
    // NoSound would mislead.
    if (flawed)
        return noDecoder ? TFailureCause::UnsupportedCodec : TFailureCause::Damaged;
    // Sound is asked for first, so a format with default codecs for both kinds and inputs with
    // neither gives NoSound.
    if (format->audio_codec != AV_CODEC_ID_NONE && !audio)
        return TFailureCause::NoSound;
    if (format->video_codec != AV_CODEC_ID_NONE && !video)
        return TFailureCause::NoVideo;
    return TFailureCause::Other;
}

}  // namespace

// Never returns in spite of its result type: it logs the output as far as it is set up and throws.
// Callers count on that, as MapStreams does when it uses the source index right after a failed
// search.
std::string TTranscodeRun::DumpAndFail(int outputFile, const std::string& text, TFailureCause cause)
{
    AVFormatContext* context = OutputContext(outputFile);
    AVFormatLib.av_dump_format(context, outputFile, FMedia.OutputTargets[static_cast<size_t>(outputFile)].LibName().c_str(), 1);
    throw FFmpegException(text, cause);
}

// Lays the streams of all the input files end to end in one table. FirstStream is where a file's
// streams begin: with files of 2 and 3 streams it is 0 and 2, so stream 1 of the second file has
// index 2 + 1 = 3. Later steps turn a file and stream pair into an index by this sum.
void TTranscodeRun::BuildInputTables()
{
    // Taken once for all streams, so that rate emulation measures every one of them from the same
    // moment.
    const int64_t now = AVUtilLib.av_gettime_relative();
    for (size_t f = 0; f < FMedia.InputFiles.size(); ++f) {
        TInputFileSetup& file = FMedia.InputFiles[f];
        FRun.Files.push_back({false, static_cast<int>(FRun.InputStreams.size()),
                              static_cast<int>(file.Context->nb_streams)});
        for (unsigned i = 0; i < file.Context->nb_streams; ++i) {
            TInputStream ist;
            ist.FileIndex = static_cast<int>(f);
            ist.StreamIndex = static_cast<int>(i);
            ist.Stream = file.Context->streams[i];
            // Points into the media set-up's own list, so that list must not grow or move while
            // the run lives.
            ist.Decoder = &file.Decoders[i];
            if (FSettings.RateEmu)
                ist.Start = now;
            FRun.InputStreams.push_back(ist);
        }
    }
}

// Does its checks before it makes any record: every output file has a stream, and the stream maps
// fit. MapStreams then indexes the maps and the input table without checking again.
void TTranscodeRun::CountOutputStreams()
{
    size_t total = 0;
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k) {
        if (FMedia.OutputFiles[k]->nb_streams == 0)
            DumpAndFail(static_cast<int>(k), FormatText("Output file #%d does not contain any stream", static_cast<int>(k)),
                        MissingStreamCause(FMedia.OutputFiles[k]->oformat, FMedia.InputFiles, FSettings.VideoDisable,
                                           FSettings.AudioDisable));
        total += FMedia.OutputFiles[k]->nb_streams;
    }
    // Maps go by position over all output files together: files with 2 and 1 streams need either
    // no map or exactly 3.
    const std::vector<TStreamMap>& maps = FSettings.StreamMaps;
    if (!maps.empty() && maps.size() != total)
        throw FFmpegException("Number of stream maps must match number of output streams");
    for (const TStreamMap& map : maps) {
        const auto exists = [this](int file, int stream) {
            const std::vector<TInputFileSetup>& files = FMedia.InputFiles;
            return file >= 0 && file < static_cast<int>(files.size()) && stream >= 0 &&
                   stream < static_cast<int>(files[static_cast<size_t>(file)].Context->nb_streams);
        };
        if (!exists(map.FileIndex, map.StreamIndex))
            throw FFmpegException(FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        // The sync stream is checked as strictly as the source, as its index is later used to look
        // up a clock in the input table.
        if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
            throw FFmpegException(
                FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }
    // The order made here, file by file and stream by stream, is the order in which maps are
    // matched and pass logs are numbered.
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k)
        for (unsigned i = 0; i < FMedia.OutputFiles[k]->nb_streams; ++i) {
            TOutputStream ost;
            ost.FileIndex = static_cast<int>(k);
            ost.StreamIndex = static_cast<int>(i);
            ost.Stream = FMedia.OutputFiles[k]->streams[i];
            ost.Setup = &FMedia.OutputStreams[k][i];
            // Borrowed from the set-up, which keeps ownership of the codec context; the record
            // must not free it.
            ost.Codec = ost.Setup->Codec.Get();
            // Moved, because the record holds unique pointers and cannot be copied.
            FRun.OutputStreams.push_back(std::move(ost));
        }
}

// Takes an index into the flat input table and goes back to the file and stream numbers by which
// the flaws are stored.
TStreamFlaw TTranscodeRun::Flaw(int index) const
{
    const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(index)];
    return FMedia.InputFiles[static_cast<size_t>(ist.FileIndex)].Flaws[static_cast<size_t>(ist.StreamIndex)];
}

int TTranscodeRun::FindSource(const TOutputStream& ost, AVMediaType type) const
{
    // Cover pictures feed cover streams only; a stream the output cannot
    // take is passed over.
    const auto fits = [&](int index) {
        const AVStream* stream = FRun.InputStreams[static_cast<size_t>(index)].Stream;
        const bool cover = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
        return stream->codecpar->codec_type == type && cover == ost.Setup->Cover &&
               TakesFlaw(Flaw(index), ost.Setup->Copy);
    };
    // A taken stream can still fit but no longer matches, which is what separates the first choice
    // from the fallback below.
    const auto matches = [&](int index) { return FRun.InputStreams[static_cast<size_t>(index)].Free && fits(index); };
    // With a program chosen, the search stays inside it: the first free fitting stream in the
    // program's own order wins, without ranking and without falling back to one already taken.
    if (FSettings.OptProgramID != 0) {
        for (size_t f = 0; f < FMedia.InputFiles.size(); ++f) {
            const AVFormatContext* context = FMedia.InputFiles[f].Context.get();
            for (unsigned p = 0; p < context->nb_programs; ++p) {
                const AVProgram* program = context->programs[p];
                if (program->id != FSettings.OptProgramID)
                    continue;
                for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
                    // A program lists its streams by their number within the file, so the file's
                    // offset is added: FirstStream 2 and stream 1 give index 3.
                    const int index = FRun.Files[f].FirstStream + static_cast<int>(program->stream_index[s]);
                    if (matches(index))
                        return index;
                }
            }
        }
        // No stream outside the chosen program is offered instead; the caller ends the run with an
        // error.
        return -1;
    }
    // The best free one, else the last one taken already.
    const int count = static_cast<int>(FRun.InputStreams.size());
    int best = -1;
    // The first match stands until a later one outranks it.
    for (int i = 0; i < count; ++i)
        if (matches(i) && (best < 0 || Outranks(FRun.InputStreams[static_cast<size_t>(i)].Stream,
                                                FRun.InputStreams[static_cast<size_t>(best)].Stream)))
            best = i;
    if (best >= 0)
        return best;
    // Lets one input stream feed several outputs: with one sound stream and two sound outputs, the
    // second output finds nothing free and gets the same stream. Flaws and the cover rule still
    // hold here.
    for (int i = count - 1; i >= 0; --i)
        if (fits(i))
            return i;
    return -1;
}

// Gives every output stream its source and its sync stream, either from the maps or by search.
// Output streams choose in turn, so an earlier one has the first pick of the free inputs.
void TTranscodeRun::MapStreams()
{
    const std::vector<TStreamMap>& maps = FSettings.StreamMaps;
    for (size_t n = 0; n < FRun.OutputStreams.size(); ++n) {
        TOutputStream& ost = FRun.OutputStreams[n];
        const AVMediaType type = ost.Codec->codec_type;
        int source;
        int sync;
        // Maps are taken as given: they may name a stream that is already in use, and no ranking
        // applies. The kind must still agree and the source's parameters must be known.
        if (!maps.empty()) {
            const TStreamMap& map = maps[n];
            source = FRun.Files[static_cast<size_t>(map.FileIndex)].FirstStream + map.StreamIndex;
            sync = FRun.Files[static_cast<size_t>(map.SyncFileIndex)].FirstStream + map.SyncStreamIndex;
            const int sourceType = FRun.InputStreams[static_cast<size_t>(source)].Stream->codecpar->codec_type;
            if (sourceType != type)
                DumpAndFail(ost.FileIndex,
                            FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex,
                                       map.StreamIndex, MediaTypeName(sourceType).c_str(), ost.FileIndex,
                                       ost.StreamIndex, MediaTypeName(type).c_str()));
            // A stream without a decoder fails where its decoder is opened.
            if (Flaw(source) == sfNoParameters)
                throw FFmpegException(FormatText("Input stream #%d.%d (%s) cannot be converted: %s", map.FileIndex,
                                                 map.StreamIndex, MediaTypeName(sourceType).c_str(),
                                                 FlawText(FRun.InputStreams[static_cast<size_t>(source)].Stream,
                                                          sfNoParameters)
                                                     .c_str()));
        } else {
            source = FindSource(ost, type);
            if (source < 0)
                DumpAndFail(ost.FileIndex,
                            FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                       ost.FileIndex, ost.StreamIndex, MediaTypeName(type).c_str()));
            // Without a map a stream is timed by its own source.
            sync = source;
        }
        ost.SourceIndex = source;
        ost.SyncIndex = sync;
        // Marked after the choice, so that the next output stream of this kind prefers another
        // source.
        FRun.InputStreams[static_cast<size_t>(source)].Free = false;
    }
}

// Prepares a stream whose packets pass through undecoded. It first refuses settings that need
// decoded frames, then carries over what describes the packets: codec parameters, tag, time base,
// rates, aspect ratio and rotation.
void TTranscodeRun::SetCopyParameters(TOutputStream& ost, const TInputStream& ist)
{
    const AVCodecParameters* in = ist.Stream->codecpar;
    AVCodecParameters* out = ost.Stream->codecpar;
    const AVMediaType type = in->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && ost.Setup->Cover) {
        // A cover is no picture sequence to hook or preview.
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        if (FCallbacks.CustomHook)
            throw FFmpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (FSettings.UsingVHook)
            throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (FPreviewFlags != 0)
            throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        // Volume is applied to decoded samples, which a copied stream never has, so every value
        // but 256 is refused.
        if (FSettings.AudioVolume != 256)
            throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
    } else if (type != AVMEDIA_TYPE_SUBTITLE) {
        throw FFmpegException("invalid codec_type of output stream");
    }
    // The tag set on the output's codec context is kept apart, since the parameter copy below
    // brings the source's tag with it.
    const uint32_t ownTag = ost.Codec->codec_tag;
    AVCodecLib.avcodec_parameters_copy(out, in);
    const AVOutputFormat* format = FMedia.OutputFiles[static_cast<size_t>(ost.FileIndex)]->oformat;
    out->codec_tag = ownTag;
    // Without a tag of its own, the output keeps the source's in three cases: the container has no
    // tag table, the table knows that tag, or the table has no tag for this codec. Otherwise the
    // tag stays 0 and the muxer picks its own, as a tag from another container could make the file
    // unreadable.
    if (ownTag == 0 && (!format->codec_tag ||
                        AVFormatLib.av_codec_get_id(format->codec_tag, in->codec_tag) != AV_CODEC_ID_NONE ||
                        AVFormatLib.av_codec_get_tag(format->codec_tag, in->codec_id) == 0))
        out->codec_tag = in->codec_tag;
    // The source container's block size says nothing useful for these codecs, so it is cleared and
    // not handed to the muxer.
    if (type == AVMEDIA_TYPE_AUDIO &&
        ((in->codec_id == AV_CODEC_ID_MP3 && out->block_align == 1) || in->codec_id == AV_CODEC_ID_AC3))
        out->block_align = 0;
    // This is a proposal to the muxer, which may replace the time base when it writes the header.
    ost.Stream->time_base = ist.Stream->time_base;
    ost.Stream->avg_frame_rate = ist.Stream->avg_frame_rate;
    ost.Stream->r_frame_rate = ist.Stream->r_frame_rate;
    // A numerator of 0 means the source does not state an aspect ratio; the output's value is then
    // left alone.
    if (ist.Stream->sample_aspect_ratio.num != 0)
        ost.Stream->sample_aspect_ratio = ist.Stream->sample_aspect_ratio;
    // Copied pictures keep their turn: the player still has to show them
    // upright.
    size_t size = 0;
    if (const uint8_t* matrix =
            AVFormatLib.av_stream_get_side_data(ist.Stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        // The new block belongs to the output stream and is freed with it. The matrix is copied
        // into it because the source's bytes belong to the input.
        uint8_t* copy = AVFormatLib.av_stream_new_side_data(ost.Stream, AV_PKT_DATA_DISPLAYMATRIX, size);
        if (!copy)
            throw FFmpegException("av_malloc failed");
        std::memcpy(copy, matrix, size);
    }
}

// Builds the path for an encoded stream but opens no codec. The two flags at the end tell
// OpenDecoders and OpenEncoders what to open; they are set after the path is made, so a failure
// leaves them unset.
void TTranscodeRun::SetEncodingParameters(TOutputStream& ost, TInputStream& ist)
{
    AVCodecContext* codec = ost.Codec;
    switch (codec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        SetUpAudioOutput(ost);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    case AVMEDIA_TYPE_VIDEO:
        if (codec->pix_fmt == AV_PIX_FMT_NONE)
            throw FFmpegException("Video pixel format is unknown, stream cannot be decoded", TFailureCause::Damaged);
        // Undoes the value SetUpOutputStreams took from the source. That depth describes the
        // source's pictures: a 10-bit source encoded to an 8-bit pixel format would otherwise be
        // marked as 10-bit.
        codec->bits_per_raw_sample = 0;
        SetUpVideoOutput(ost, ist);
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    ost.EncodingNeeded = true;
    // Several outputs may share this input stream; the flag is simply set again, and the decoder
    // is opened once for all of them.
    ist.DecodingNeeded = true;
}

// Connects a two-pass encoder to its statistics file. It has to run before the encoder is opened,
// since the file name and the pass-2 statistics are read at that point. Streams with neither pass
// flag are left alone.
void TTranscodeRun::OpenPassLog(TOutputStream& ost, int position)
{
    AVCodecContext* codec = ost.Codec;
    if (!(codec->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return;
    // Both passes must come to the same name, so the position has to be the same in each. With no
    // name set, the second output stream uses "ffmpeg2pass-1.log".
    std::string name = FormatText("%s-%d.log",
                                  FSettings.PassLogFileName.empty() ? "ffmpeg2pass"
                                                                    : FSettings.PassLogFileName.c_str(),
                                  position);
    // Both passes shorten a long name in the same way, so they still meet at the same file.
    if (name.size() > 1023)
        name.resize(1023);
    // libx264 keeps its statistics in a file of its own: it takes the name,
    // so that tasks running at once never share "x264_2pass.log".
    const AVCodec* encoder = ost.Setup->Encoder;
    // The name is passed as a private option of the encoder, so its private data must exist
    // already.
    const bool ownStatistics = encoder && std::strcmp(encoder->name, "libx264") == 0 && codec->priv_data;
    if (ownStatistics && (codec->flags & AV_CODEC_FLAG_PASS1)) {
        AVUtilLib.av_opt_set(codec->priv_data, "stats", name.c_str(), 0);
        return;
    }
    if (codec->flags & AV_CODEC_FLAG_PASS1) {
        ost.LogFile.reset(std::fopen(name.c_str(), "w"));
        if (!ost.LogFile)
            throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    // The file is opened for libx264 too, although the encoder reads it itself: a missing log is
    // then reported by name here and not as a general failure to open the encoder.
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw FFmpegException(FormatText("Cannot read log file %s for pass-2 encoding", name.c_str()));
    if (ownStatistics) {
        AVUtilLib.av_opt_set(codec->priv_data, "stats", name.c_str(), 0);
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::vector<char> buffer(text.begin(), text.end());
    // The encoder reads the statistics as a C string and needs the closing zero.
    buffer.push_back('\0');
    FRun.PassLogBuffers.push_back(std::move(buffer));
    // The encoder only borrows this text, so the buffer must outlive its use. Another stream's log
    // may make the outer list grow, but that moves the inner vectors without moving their
    // characters, and this pointer stays good.
    codec->stats_in = FRun.PassLogBuffers.back().data();
}

// Gives a subtitle encoder the time base and the header it needs before it is opened. The header
// comes from the source's decoder, so that decoder must be open by now.
void TTranscodeRun::SetSubtitleHeader(TOutputStream& ost)
{
    AVCodecContext* codec = ost.Codec;
    if (codec->time_base.num == 0 || codec->time_base.den == 0)
        codec->time_base = AVRational{1, 1000000};
    const AVCodecContext* decoder = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)].Decoder->Context();
    // A header already set on the encoder wins, and a decoder without one leaves the encoder as it
    // is.
    if (codec->subtitle_header || !decoder->subtitle_header || decoder->subtitle_header_size <= 0)
        return;
    // One zeroed byte is added so that the header also ends as a text: 500 bytes take 501, while
    // the recorded size stays 500. The library's allocator is used because the codec context frees
    // the header itself.
    auto* header = static_cast<uint8_t*>(AVUtilLib.av_mallocz(static_cast<size_t>(decoder->subtitle_header_size) + 1));
    if (!header)
        throw FFmpegException("av_malloc failed");
    std::memcpy(header, decoder->subtitle_header, static_cast<size_t>(decoder->subtitle_header_size));
    codec->subtitle_header = header;
    codec->subtitle_header_size = decoder->subtitle_header_size;
}

// Opens the encoders of the streams that are not copied, then passes what they settled on to the
// output streams. A copied stream is skipped, as its parameters came from the source.
void TTranscodeRun::OpenEncoders()
{
    for (TOutputStream& ost : FRun.OutputStreams) {
        if (!ost.EncodingNeeded)
            continue;
        // An encoder chosen in the set-up goes first; otherwise the library's default for the
        // codec id is used.
        const AVCodec* encoder = ost.Setup->Encoder ? ost.Setup->Encoder
                                                    : AVCodecLib.avcodec_find_encoder(ost.Codec->codec_id);
        const std::string typeName = MediaTypeName(ost.Codec->codec_type);
        if (!encoder)
            throw FFmpegException(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                             ost.Codec->codec_id, ost.FileIndex, ost.StreamIndex, typeName.c_str()),
                                  TFailureCause::UnsupportedCodec);
        if (ost.Codec->codec_type == AVMEDIA_TYPE_SUBTITLE)
            SetSubtitleHeader(ost);
        if (ost.Setup->Codec.Open(encoder) < 0)
            throw FFmpegException(FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe "
                                             "incorrect parameters such as bit_rate, rate, width or height",
                                             ost.FileIndex, ost.StreamIndex, typeName.c_str()),
                                  TFailureCause::EncoderRefused);
        // Done after opening, because the encoder may fill in or adjust values then, such as the
        // extradata that the file header needs.
        AVCodecLib.avcodec_parameters_from_context(ost.Stream->codecpar, ost.Codec);
        ost.Stream->time_base = ost.Codec->time_base;
        if (ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO)
            ost.Stream->avg_frame_rate = ost.Codec->framerate;
        FRun.ExtraSize += ost.Codec->extradata_size;
    }
}

// Opens just the decoders that an encoded output asked for. An input stream that is copied or
// unused needs none, so a missing decoder does no harm there.
void TTranscodeRun::OpenDecoders()
{
    for (TInputStream& ist : FRun.InputStreams) {
        if (!ist.DecodingNeeded)
            continue;
        const AVCodec* decoder = ist.Decoder->Codec();
        const std::string typeName = MediaTypeName(ist.Stream->codecpar->codec_type);
        if (!decoder)
            throw FFmpegException(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                             ist.Stream->codecpar->codec_id, ist.FileIndex, ist.StreamIndex,
                                             typeName.c_str()),
                                  TFailureCause::UnsupportedCodec);
        if (ist.Decoder->Open(decoder) < 0)
            throw FFmpegException(FormatText("Error while opening decoder for input stream #%d.%d (%s)",
                                             ist.FileIndex, ist.StreamIndex, typeName.c_str()),
                                  TFailureCause::Damaged);
    }
}

// Chains the stream's filters in their listed order: each one receives the parameters the one
// before it gives out, and the first receives the stream's own. Those must be final by now, so
// this follows the opening of the encoders.
void TTranscodeRun::SetUpBitstreamFilters(TOutputStream& ost)
{
    AVCodecParameters* parameters = ost.Stream->codecpar;
    for (const TBitstreamFilterEntry& entry : ost.Setup->Filters) {
        const AVBitStreamFilter* filter = AVCodecLib.av_bsf_get_by_name(entry.Name.c_str());
        AVBSFContext* context = nullptr;
        if (!filter || AVCodecLib.av_bsf_alloc(filter, &context) < 0)
            throw FFmpegException(FormatText("Unknown bitstream filter %s", entry.Name.c_str()));
        // The stream takes ownership before anything else can fail, so an exception further down
        // still frees the context.
        ost.Filters.emplace_back(context);
        AVCodecLib.avcodec_parameters_copy(context->par_in, parameters);
        context->time_base_in = ost.Stream->time_base;
        // Options are written as "name=value" pairs with ":" between them and must be set before
        // the filter is initialised.
        if (!entry.Args.empty())
            AVUtilLib.av_opt_set_from_string(context->priv_data, entry.Args.c_str(), nullptr, "=", ":");
        if (AVCodecLib.av_bsf_init(context) < 0)
            throw FFmpegException(FormatText("Unknown bitstream filter %s", entry.Name.c_str()));
        // Filled in by the initialisation above, so it is ready as the next filter's input.
        parameters = context->par_out;
    }
    // The file header has to describe the packets as they leave the last filter, which is why this
    // comes before WriteHeaders.
    if (!ost.Filters.empty())
        AVCodecLib.avcodec_parameters_copy(ost.Stream->codecpar, ost.Filters.back()->par_out);
}

void TTranscodeRun::MapMetadata()
{
    // Without maps every output describes itself as the first input does;
    // tags set on the output itself win. The muxers turn the generic keys
    // into their own (ID3 frames, MP4 atoms, Vorbis comments).
    if (FSettings.MetaDataMaps.empty() && !FMedia.InputFiles.empty()) {
        const AVDictionary* tags = FileTags(FMedia.InputFiles.front().Context.get());
        // These tags describe the source file itself, not its content, and would be wrong in a
        // newly written file.
        static const char* const notCopied[] = {"duration", "creation_time", "encoder", "major_brand",
                                                "minor_version", "compatible_brands"};
        // An empty key with the suffix flag matches every entry, so this walks the whole
        // dictionary.
        for (const AVDictionaryEntry* entry = nullptr;
             (entry = AVUtilLib.av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX));) {
            bool copied = true;
            for (const char* key : notCopied)
                copied = copied && !TStrUtils::SameText(entry->key, key);
            if (!copied)
                continue;
            for (TOutputContextPtr& file : FMedia.OutputFiles)
                AVUtilLib.av_dict_set(&file->metadata, entry->key, entry->value, AV_DICT_DONT_OVERWRITE);
        }
    }
    const int outputCount = static_cast<int>(FMedia.OutputFiles.size());
    const int inputCount = static_cast<int>(FMedia.InputFiles.size());
    // One map is enough to switch off the default copy above, for outputs that no map names as
    // well.
    for (const TMetaDataMap& map : FSettings.MetaDataMaps) {
        if (map.OutFile < 0 || map.OutFile >= outputCount) {
            const std::string text = FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.OutFile,
                                                map.OutFile, map.InFile);
            Log(elError, text);
            throw FFmpegException(text);
        }
        if (map.InFile < 0 || map.InFile >= inputCount) {
            const std::string text = FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.InFile,
                                                map.OutFile, map.InFile);
            Log(elError, text);
            throw FFmpegException(text);
        }
        // Unlike the default copy, a map replaces tags the output already has and leaves no key
        // out.
        AVUtilLib.av_dict_copy(&FMedia.OutputFiles[static_cast<size_t>(map.OutFile)]->metadata,
                               FMedia.InputFiles[static_cast<size_t>(map.InFile)].Context->metadata, 0);
    }
}

// Must come before WriteHeaders, which writes through the files opened here. Formats with the
// no-file flag do their own input and output and are passed over.
void TTranscodeRun::OpenOutputTargets()
{
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k) {
        if (FMedia.OutputFiles[k]->oformat->flags & AVFMT_NOFILE)
            continue;
        TOutputFile& target = FMedia.OutputTargets[k];
        if (const int opened = target.Open(FMedia.OutputFiles[k].get()); opened < 0) {
            const std::string reason = ErrorReason(opened);
            throw FFmpegException(FormatText("Could not open '%s'%s%s", target.FileName().c_str(),
                                             reason.empty() ? "" : ": ", reason.c_str()),
                                  OutputLibraryErrorCause(opened));
        }
    }
}

// Builds a text such as "out.mp4: No space left on device", with a general phrase where the code
// has no known reason.
std::string TTranscodeRun::WriteFailure(size_t fileIndex, int code) const
{
    const std::string reason = ErrorReason(code);
    return FMedia.OutputTargets[fileIndex].FileName() + ": " +
           (reason.empty() ? std::string("Error while writing the file") : reason);
}

void TTranscodeRun::WriteHeaders()
{
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k) {
        AVFormatContext* file = FMedia.OutputFiles[k].get();
        // The result alone is not enough: output is buffered, so a failed write may show only in
        // the I/O context's error field. Formats without a file have no such context and count as
        // free of I/O errors.
        const int written = AVFormatLib.avformat_write_header(file, nullptr);
        // A write that failed is the disk's fault, not the parameters'.
        const int ioError = file->pb && file->pb->error < 0 ? file->pb->error : 0;
        if (written < 0 || ioError < 0) {
            const std::string text =
                ioError < 0 ? WriteFailure(k, ioError)
                            : FormatText("Could not write header for output file #%d (incorrect codec parameters ?)",
                                         static_cast<int>(k));
            Log(elError, text);
            throw FFmpegException(text, ioError < 0 ? OutputLibraryErrorCause(ioError) : TFailureCause::EncoderRefused);
        }
    }
}

// Reads each stream's source and sync index, so it may be called only after MapStreams. Prepare
// calls it once, either on success or on the way out of a failure.
void TTranscodeRun::ReportMapping()
{
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k)
        AVFormatLib.av_dump_format(FMedia.OutputFiles[k].get(), static_cast<int>(k), FMedia.OutputTargets[k].LibName().c_str(), 1);
    // A negative level silences the mapping lines, but the dumps above have been made by then.
    if (FSettings.Verbose < 0)
        return;
    Log(elVerbose, "Stream mapping:");
    for (const TOutputStream& ost : FRun.OutputStreams) {
        const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
        std::string line = FormatText("  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.StreamIndex, ost.FileIndex,
                                      ost.StreamIndex, MediaTypeName(ost.Codec->codec_type).c_str());
        if (ost.SyncIndex != ost.SourceIndex) {
            const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
            line += FormatText(" [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                               MediaTypeName(sync.Stream->codecpar->codec_type).c_str());
        }
        Log(elVerbose, line);
    }
}

// Runs after the mapping and before any codec is opened, since it sets values that the encoders
// read when they open.
void TTranscodeRun::SetUpOutputStreams()
{
    int position = 0;
    for (TOutputStream& ost : FRun.OutputStreams) {
        TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
        const char* language = nullptr;
        if (const AVDictionaryEntry* entry = AVUtilLib.av_dict_get(ist.Stream->metadata, "language", nullptr, 0))
            language = entry->value;
        // A language set on the output stream stays; the source's fills the gap.
        if (language && !AVUtilLib.av_dict_get(ost.Stream->metadata, "language", nullptr, 0))
            AVUtilLib.av_dict_set(&ost.Stream->metadata, "language", language, 0);
        // The disposition, unlike the language, always follows the source.
        ost.Stream->disposition = ist.Stream->disposition;
        ost.Codec->bits_per_raw_sample = ist.Stream->codecpar->bits_per_raw_sample;
        ost.Codec->chroma_sample_location = ist.Stream->codecpar->chroma_location;
        if (ost.Setup->Copy)
            SetCopyParameters(ost, ist);
        else
            SetEncodingParameters(ost, ist);
        if (ost.EncodingNeeded)
            OpenPassLog(ost, position);
        // Copied streams are counted too: with a copied stream first and an encoded one second,
        // the encoded one's log has number 1. Both passes therefore need the same arrangement of
        // output streams.
        ++position;
    }
}

// Brings the run from nothing to written headers. Nothing is created on disk for the outputs until
// the codecs have opened, so wrong parameters are found before OpenOutputTargets is reached.
void TTranscodeRun::Prepare()
{
    // Starts from an empty state: the table builders below append, and leftover entries would
    // shift every index.
    Release();
    if (FMedia.OutputFiles.empty())
        throw FFmpegException("At least one output file must be specified");
    if (FMedia.InputFiles.empty())
        throw FFmpegException("At least one input file must be specified");
    BuildInputTables();
    CountOutputStreams();
    MapStreams();
    SetUpOutputStreams();

    // The mapping is reported before any later failure, so the log shows
    // what failed.
    // Decoders first: a text subtitle encoder starts from the header its
    // source decoder made.
    try {
        OpenDecoders();
        OpenEncoders();
    } catch (...) {
        // The codecs' own message follows with the rethrown exception; a failure before this block
        // is not reported this way, as the mapping is not complete until then.
        ReportMapping();
        throw;
    }
    for (TInputStream& ist : FRun.InputStreams) {
        ist.Pts = 0;
        ist.NextPts = AV_NOPTS_VALUE;
        ist.IsStart = true;
    }
    try {
        // Tags and filtered parameters become part of the header, so both are settled before it is
        // written.
        MapMetadata();
        for (TOutputStream& ost : FRun.OutputStreams)
            SetUpBitstreamFilters(ost);
        OpenOutputTargets();
        WriteHeaders();
    } catch (...) {
        ReportMapping();
        throw;
    }
    ReportMapping();

    // Allocated once and used again for each packet and frame. They are checked together, and the
    // owning pointers free whichever were made if another failed.
    FRun.Packet.reset(AVCodecLib.av_packet_alloc());
    FRun.OutPacket.reset(AVCodecLib.av_packet_alloc());
    FRun.Frame.reset(AVUtilLib.av_frame_alloc());
    if (!FRun.Packet || !FRun.OutPacket || !FRun.Frame)
        throw FFmpegException("av_mallocz fail");
}
