/*
 * Collects option values by name in scratch contexts, one for each of five codec media types, one
 * for the container and one for the scaler, and copies them to working contexts later. Create has
 * to come first; Set finds nothing before that. Set tries the shared options of the scratch
 * contexts and records the name, then turns to the private options of codecs and formats, whose
 * values are tested on a temporary context and kept as text. Apply goes through both lists: shared
 * values are read back from the given scratch context, private ones are chosen by kind.
 */
#include "engine/GenericOptions.h"

#include "media/EntryPoints.h"

namespace {

// The media types of the codec option contexts, in lookup order, with the
// option flag that marks an option as meant for that type (0: any option).
struct TTypeFlag {
    AVMediaType Type;
    int Flag;
};
constexpr TTypeFlag TypeFlags[] = {
    {AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM},
    {AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM},
    {AVMEDIA_TYPE_DATA, 0},
    {AVMEDIA_TYPE_SUBTITLE, AV_OPT_FLAG_SUBTITLE_PARAM},
    {AVMEDIA_TYPE_ATTACHMENT, 0},
};

// A real option (not a named constant of one) in the private class.
bool PrivateClassHas(const AVClass* const* privClass, const std::string& name)
{
    if (!privClass || !*privClass)
        return false;
    // No codec context exists yet, so the search runs on the class alone, which the fake-object
    // flag allows.
    const AVOption* option = AVUtilLib.av_opt_find(const_cast<const AVClass**>(privClass), name.c_str(),
                                                   nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    return option && option->type != AV_OPT_TYPE_CONST;
}

// Where an encoder and a decoder share the name, the encoder is taken; an empty or unknown name
// gives null.
const AVCodec* CodecByName(const std::string& name)
{
    if (name.empty())
        return nullptr;
    const AVCodec* codec = AVCodecLib.avcodec_find_encoder_by_name(name.c_str());
    return codec ? codec : AVCodecLib.avcodec_find_decoder_by_name(name.c_str());
}

}  // namespace

// Starts from an empty state, so it can be called again, and drops everything if one allocation
// fails: the object holds either all contexts or none.
void TGenericOptions::Create(int swsFlags)
{
    Free();
    for (const TTypeFlag& typeFlag : TypeFlags) {
        TCodecContextPtr& context = FCodecOptions[typeFlag.Type];
        context.reset(AVCodecLib.avcodec_alloc_context3(nullptr));
        if (context)
            context->codec_type = typeFlag.Type;
    }
    FFormatOptions.reset(AVFormatLib.avformat_alloc_context());
    // The picture size is a placeholder; the context serves to hold scaler options, starting with
    // the given flags.
    FScalerOptions.reset(SwScaleLib.sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, swsFlags,
                                                   nullptr, nullptr, nullptr));
    if (!FFormatOptions || !FScalerOptions || !FCodecOptions[0] || !FCodecOptions[1] ||
        !FCodecOptions[2] || !FCodecOptions[3] || !FCodecOptions[4]) {
        Free();
        throw std::bad_alloc();
    }
}

void TGenericOptions::Free()
{
    for (TCodecContextPtr& context : FCodecOptions)
        context.reset();
    FFormatOptions.reset();
    FScalerOptions.reset();
    FNames.clear();
    FPrivateOptions.clear();
}

AVCodecContext* TGenericOptions::CodecOptions(AVMediaType type) const
{
    // An unknown media type is -1 and gives null, like other values outside the array.
    return (type >= 0 && type < CodecContextCount) ? FCodecOptions[type].get() : nullptr;
}

TGenericOptions::TSetResult TGenericOptions::Set(const std::string& name, const std::string& value,
                                                 const TPrivateOptionOwners& owners)
{
    if (!Created())
        return srNotFound;
    const TSetResult result = SetInContexts(name, value);
    // A known name with a bad value ends here as srInvalid; only an unknown name is looked for
    // among the private options.
    return result != srNotFound ? result : SetPrivate(name, value, owners);
}

TGenericOptions::TSetResult TGenericOptions::SetInContexts(const std::string& name, const std::string& value)
{
    const char* key = name.c_str();
    const AVOption* found = nullptr;
    int ret = 0;
    // The codec contexts share one class, so the video context answers for
    // all of them which types an option is meant for.
    for (const TTypeFlag& typeFlag : TypeFlags) {
        if (ret < 0)
            break;
        // With flag 0 the search accepts any codec option, so the video option "g" is set in the
        // video, data and attachment contexts but not for audio or subtitles.
        if (!AVUtilLib.av_opt_find(FCodecOptions[AVMEDIA_TYPE_VIDEO].get(), key, nullptr, typeFlag.Flag, 0))
            continue;
        AVCodecContext* context = FCodecOptions[typeFlag.Type].get();
        found = AVUtilLib.av_opt_find(context, key, nullptr, 0, 0);
        ret = AVUtilLib.av_opt_set(context, key, value.c_str(), 0);
    }
    void* const others[] = {FFormatOptions.get(), FScalerOptions.get()};
    // The container is asked before the scaler, and neither if a codec context knew the name.
    for (void* context : others) {
        if (found)
            break;
        found = AVUtilLib.av_opt_find(context, key, nullptr, 0, 0);
        if (found)
            ret = AVUtilLib.av_opt_set(context, key, value.c_str(), 0);
    }
    if (!found && name.size() > 1) {
        // "ab", "vb", "sbt": the rest of the name in that type's context.
        AVCodecContext* context = nullptr;
        switch (name[0]) {
        case 'a': context = FCodecOptions[AVMEDIA_TYPE_AUDIO].get(); break;
        case 'v': context = FCodecOptions[AVMEDIA_TYPE_VIDEO].get(); break;
        case 's': context = FCodecOptions[AVMEDIA_TYPE_SUBTITLE].get(); break;
        default: break;
        }
        if (context) {
            found = AVUtilLib.av_opt_find(context, key + 1, nullptr, 0, 0);
            if (found)
                ret = AVUtilLib.av_opt_set(context, key + 1, value.c_str(), 0);
        }
    }
    if (!found)
        return srNotFound;
    if (ret < 0)
        return srInvalid;
    // The library's own name is stored, for "ab" thus "b", because Apply asks the contexts by it.
    // A name set twice is listed twice, and Apply then reads the latest value both times.
    FNames.push_back(found->name);
    return srSet;
}

TGenericOptions::TSetResult TGenericOptions::SetPrivate(const std::string& name, const std::string& value,
                                                        const TPrivateOptionOwners& owners)
{
    // The named codecs are asked first, then the output format. The first that has the option
    // decides, even if it refuses the value.
    for (const std::string* codecName : {&owners.VideoCodec, &owners.AudioCodec, &owners.SubtitleCodec}) {
        const AVCodec* codec = CodecByName(*codecName);
        if (codec && PrivateClassHas(&codec->priv_class, name))
            return SetCodecPrivate(codec, name, value);
    }
    if (owners.OutputFormat && PrivateClassHas(&owners.OutputFormat->priv_class, name))
        return SetFormatPrivate(owners.OutputFormat, name, value);
    // As with the shared codec options, a value may be given before its
    // encoder is named: any encoder that takes it will do.
    TSetResult result = srNotFound;
    void* iterator = nullptr;
    while (const AVCodec* codec = AVCodecLib.av_codec_iterate(&iterator)) {
        if (!AVCodecLib.av_codec_is_encoder(codec) || !PrivateClassHas(&codec->priv_class, name))
            continue;
        // A refusal does not end the search, as another encoder may use the same name with other
        // values. The result is srInvalid if all that have the option refuse, srNotFound if none
        // has it.
        result = SetCodecPrivate(codec, name, value);
        if (result == srSet)
            break;
    }
    return result;
}

TGenericOptions::TSetResult TGenericOptions::SetCodecPrivate(const AVCodec* codec, const std::string& name,
                                                             const std::string& value)
{
    // The value is tried on a context of that codec, so a bad one is
    // refused now rather than silently when the stream is set up.
    const TCodecContextPtr probe(AVCodecLib.avcodec_alloc_context3(codec));
    if (!probe)
        throw std::bad_alloc();
    // Private options belong to a child object of the context, which is reached only with the
    // search flag.
    const int ret = AVUtilLib.av_opt_set(probe.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
        return srInvalid;
    // Only the media type is kept, not the codec, so Apply can offer the value to any codec of
    // that type. Repeated options are appended, and the last one takes effect.
    FPrivateOptions.push_back({codec->type, name, value});
    return srSet;
}

TGenericOptions::TSetResult TGenericOptions::SetFormatPrivate(const AVOutputFormat* format, const std::string& name,
                                                              const std::string& value)
{
    AVFormatContext* allocated = nullptr;
    const int made = AVFormatLib.avformat_alloc_output_context2(&allocated, format, nullptr, nullptr);
    // Takes ownership before the result is checked, so the context is freed on every way out.
    const TFormatContextPtr probe(allocated);
    if (made < 0 || !probe)
        throw std::bad_alloc();
    const int ret = AVUtilLib.av_opt_set(probe.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
        return srInvalid;
    FPrivateOptions.push_back({KindContainer, name, value});
    return srSet;
}

// Recognises a context by its address, so the caller has to pass one of this object's own contexts
// and not a copy.
int TGenericOptions::KindOf(const void* optionContext) const
{
    for (int type = 0; type < CodecContextCount; ++type)
        if (optionContext == FCodecOptions[type].get())
            return type;
    return optionContext == FFormatOptions.get() ? KindContainer : -2;
}

// Copies the collected values to `target`. `optionContext` selects the scratch context they come
// from, and `flags` the option flags that must all be present; 0 lets every option through.
void TGenericOptions::Apply(void* target, void* optionContext, int flags) const
{
    if (!target || !optionContext)
        return;
    for (const std::string& name : FNames) {
        uint8_t* value = nullptr;
        // FNames covers all contexts, so a name this one lacks fails here and is passed over. The
        // text is allocated by the library and has to be freed in each round.
        if (AVUtilLib.av_opt_get(optionContext, name.c_str(), 0, &value) >= 0 && value) {
            const AVOption* option = AVUtilLib.av_opt_find(optionContext, name.c_str(), nullptr, 0, 0);
            if (option && (option->flags & flags) == flags)
                AVUtilLib.av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(value), 0);
        }
        AVUtilLib.av_free(value);
    }
    const int kind = KindOf(optionContext);
    for (const TPrivateOption& entry : FPrivateOptions) {
        if (entry.Kind != kind)
            continue;
        // Searched on the target, since only its own codec or format can tell whether it has this
        // private option; one that lacks it is skipped.
        const AVOption* option =
            AVUtilLib.av_opt_find(target, entry.Name.c_str(), nullptr, 0, AV_OPT_SEARCH_CHILDREN);
        if (option && option->type != AV_OPT_TYPE_CONST && (option->flags & flags) == flags)
            AVUtilLib.av_opt_set(target, entry.Name.c_str(), entry.Value.c_str(), AV_OPT_SEARCH_CHILDREN);
    }
}
