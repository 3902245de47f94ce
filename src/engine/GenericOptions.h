#pragma once

// The store of the media libraries' own options for one task. A value is
// set once, in the option context of each media type (or the container or
// scaler context) that knows the name, and later copied into every codec,
// container or scaler that the task sets up.
//
// Encoders and muxers keep many options in private classes that a plain
// option context does not have. A name that no option context knows is
// therefore also looked up in the private classes of the codecs and output
// format named so far, and then of every encoder; such a value is kept as
// text and given to any later object whose private class has the name.

#include "media/MediaHandles.h"
#include "util/StrUtils.h"

#include <string>
#include <vector>

// The codecs (by name) and output format whose private options the store
// accepts, besides those of every encoder.
struct TPrivateOptionOwners {
    std::string VideoCodec;
    std::string AudioCodec;
    std::string SubtitleCodec;
    const AVOutputFormat* OutputFormat = nullptr;
};

class TGenericOptions {
public:
    enum TSetResult { srNotFound, srInvalid, srSet };

    TGenericOptions() = default;
    ~TGenericOptions() = default;
    TGenericOptions(const TGenericOptions&) = delete;
    TGenericOptions& operator=(const TGenericOptions&) = delete;

    // Fresh contexts (the old ones are freed): one codec option context per
    // media type from video to attachment, a container and a scaler context.
    void Create(int swsFlags);
    void Free();
    bool Created() const { return FFormatOptions != nullptr; }

    AVCodecContext* CodecOptions(AVMediaType type) const;
    AVFormatContext* FormatOptions() const { return FFormatOptions.get(); }
    SwsContext* ScalerOptions() const { return FScalerOptions.get(); }
    // Names set in the option contexts, in order, duplicates kept.
    const TStringList& Names() const { return FNames; }

    // Sets name to value: srNotFound when nothing knows the name, srInvalid
    // when something does but refused the value.
    TSetResult Set(const std::string& name, const std::string& value, const TPrivateOptionOwners& owners);

    // Copies the recorded values of optionContext (one of this store's
    // contexts) into target, for each option whose flags hold all of flags.
    void Apply(void* target, void* optionContext, int flags) const;

private:
    struct TPrivateOption {
        int Kind;  // the media type of the codec, or KindContainer
        std::string Name;
        std::string Value;
    };
    static constexpr int KindContainer = -1;
    static constexpr int CodecContextCount = AVMEDIA_TYPE_ATTACHMENT + 1;

    TSetResult SetInContexts(const std::string& name, const std::string& value);
    TSetResult SetPrivate(const std::string& name, const std::string& value, const TPrivateOptionOwners& owners);
    TSetResult SetCodecPrivate(const AVCodec* codec, const std::string& name, const std::string& value);
    TSetResult SetFormatPrivate(const AVOutputFormat* format, const std::string& name, const std::string& value);
    int KindOf(const void* optionContext) const;

    TCodecContextPtr FCodecOptions[CodecContextCount];
    TFormatContextPtr FFormatOptions;
    TScalerPtr FScalerOptions;
    TStringList FNames;
    std::vector<TPrivateOption> FPrivateOptions;
};
