#pragma once

#include "engine/OutputOptions.h"
#include "probe/CustomAVProbe.h"
#include "profiles/Profile.h"

#include <cstdint>
#include <string>

// Turns one profile into the output options of one encoding task.
//
// The conversion window makes one for each queued file, after the encoding
// component's probe has opened the source, fills one record and drops it. It
// keeps no state of its own: every answer is read afresh from the profile and
// the probe, neither of which it owns. Encoder and muxer questions go to the
// media libraries that are loaded at the time (the engine's); while they are
// not loaded, the names are handed on as the profile's tables give them.
class TFFmpegProfile {
public:
    TFFmpegProfile(const TProfile& profile, TCustomAVProbe& probe) : FProfile(profile), FProbe(probe) {}

    // Resets the record, then sets the fields the profile decides.
    void FillOutputOptions(TOutputOptions& options) const;

    // bit/s; -1 when the profile names none. "auto" takes the source's first
    // stream's stated rate (0 when it states none).
    int32_t GetAudioBitrate() const;
    int32_t GetVideoBitrate() const;
    int32_t GetAudioSampleRate() const;  // -1 for "auto"; 22050 when no number
    int32_t GetAudioChannels() const;    // the leading digit; -1 for "auto" or none
    std::string GetFrameSize() const;    // up to the first blank; empty for "auto"
    std::string GetFrameRate() const;    // empty for "auto"
    std::string GetFrameAspectRatio() const;
    int32_t GetNormType() const;  // 0 auto, 1 pal, 2 ntsc

    // True when `text` holds "auto" anywhere, in any case.
    static bool IsAuto(const std::string& text);
    // A rate in kbit/s ("128", "1.5") as bit/s; `defaultValue` when the text
    // is no number or the result does not fit.
    static int32_t ParseBitrate(const std::string& text, int32_t defaultValue);

    // The container the engine is told to write for a profile's Format; empty
    // when the output file's extension decides.
    static std::string ContainerFormat(const std::string& format);

    // The encoder the loaded libraries offer for `name`: the name itself when
    // they have it (or cannot be asked), else the current encoder of the same
    // kind when a retired name has one, else the name unchanged.
    static std::string AvailableEncoder(const std::string& name);

    // True when the profile's video codec or one of its candidates is an
    // encoder with a constant-quality mode (TVideoQuality).
    static bool OffersVideoQuality(const TProfile& profile);

private:
    int32_t StreamBitrate(const std::string& text, int streamCount, bool audio, int32_t defaultValue) const;
    // True when nothing but a raw H.263 stream is written: no container format
    // is named or guessed from the extension.
    static bool IsRawH263Output(const std::string& fileFormat, const std::string& fileExt);

    const TProfile& FProfile;
    TCustomAVProbe& FProbe;
};
