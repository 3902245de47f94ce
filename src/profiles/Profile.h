#pragma once

#include "serializer/PublishedObject.h"
#include "util/StrUtils.h"

#include <memory>
#include <string>

// One named set of output settings: container, extension, video and audio
// encoder settings, and for each setting the values the user may pick from.
// The 25 text properties are published in file order, then the optional
// ones that later versions added: they are written only while set, so that
// a file without them reads as it always did. DisableAudio and FilePath live
// in memory only.
//
// Three properties are read through accessors that rewrite the stored text
// (FileExt gains a leading dot, the retired codec names "wmv3x", "wma9x" and
// "wmalsl" read as their stand-ins); every read goes through them, saving and
// cloning included, while the field keeps what was set.
class TProfile : public TPublishedObject {
public:
    TProfile() = default;

    std::string ClassName() const override { return "TProfile"; }
    const TPublishedPropList& PublishedProps() const override;

    const std::string& SysProfileName() const { return FSysProfileName; }
    const std::string& Name() const { return FName; }
    const std::string& SName() const { return FSName; }
    const std::string& Format() const { return FFormat; }
    std::string FileExt() const { return GetFileExt(); }
    const std::string& NormType() const { return FNormType; }
    std::string VideoCodec() const { return GetVideoCodec(); }
    const std::string& FrameSize() const { return FFrameSize; }
    const std::string& VideoBitrate() const { return FVideoBitrate; }
    const std::string& FrameRate() const { return FFrameRate; }
    const std::string& FrameAspectRatio() const { return FFrameAspectRatio; }
    std::string AudioCodec() const { return GetAudioCodec(); }
    const std::string& AudioBitrate() const { return FAudioBitrate; }
    const std::string& AudioSampleRate() const { return FAudioSampleRate; }
    const std::string& AudioChannels() const { return FAudioChannels; }
    const std::string& NormTypeCandidates() const { return FNormTypeCandidates; }
    const std::string& VideoCodecCandidates() const { return FVideoCodecCandidates; }
    const std::string& FrameSizeCandidates() const { return FFrameSizeCandidates; }
    const std::string& VideoBitrateCandidates() const { return FVideoBitrateCandidates; }
    const std::string& FrameRateCandidates() const { return FFrameRateCandidates; }
    const std::string& FrameAspectRatioCandidates() const { return FFrameAspectRatioCandidates; }
    const std::string& AudioCodecCandidates() const { return FAudioCodecCandidates; }
    const std::string& AudioBitrateCandidates() const { return FAudioBitrateCandidates; }
    const std::string& AudioSampleRateCandidates() const { return FAudioSampleRateCandidates; }
    const std::string& AudioChannelsCandidates() const { return FAudioChannelsCandidates; }
    // "High", "Medium" or "Small": a constant quality in place of the video
    // bit rate, for the encoders that have one; empty: the bit rate.
    const std::string& VideoQuality() const { return FVideoQuality; }
    // The sound is brought to one loudness (two passes over the source).
    bool NormalizeLoudness() const { return FNormalizeLoudness; }

    void SetSysProfileName(const std::string& value) { FSysProfileName = value; }
    void SetName(const std::string& value) { FName = value; }
    void SetSName(const std::string& value) { FSName = value; }
    void SetFormat(const std::string& value) { FFormat = value; }
    void SetFileExt(const std::string& value) { FFileExt = value; }
    void SetNormType(const std::string& value) { FNormType = value; }
    void SetVideoCodec(const std::string& value) { FVideoCodec = value; }
    void SetFrameSize(const std::string& value) { FFrameSize = value; }
    void SetVideoBitrate(const std::string& value) { FVideoBitrate = value; }
    void SetFrameRate(const std::string& value) { FFrameRate = value; }
    void SetFrameAspectRatio(const std::string& value) { FFrameAspectRatio = value; }
    void SetAudioCodec(const std::string& value) { FAudioCodec = value; }
    void SetAudioBitrate(const std::string& value) { FAudioBitrate = value; }
    void SetAudioSampleRate(const std::string& value) { FAudioSampleRate = value; }
    void SetAudioChannels(const std::string& value) { FAudioChannels = value; }
    void SetNormTypeCandidates(const std::string& value) { FNormTypeCandidates = value; }
    void SetVideoCodecCandidates(const std::string& value) { FVideoCodecCandidates = value; }
    void SetFrameSizeCandidates(const std::string& value) { FFrameSizeCandidates = value; }
    void SetVideoBitrateCandidates(const std::string& value) { FVideoBitrateCandidates = value; }
    void SetFrameRateCandidates(const std::string& value) { FFrameRateCandidates = value; }
    void SetFrameAspectRatioCandidates(const std::string& value) { FFrameAspectRatioCandidates = value; }
    void SetAudioCodecCandidates(const std::string& value) { FAudioCodecCandidates = value; }
    void SetAudioBitrateCandidates(const std::string& value) { FAudioBitrateCandidates = value; }
    void SetAudioSampleRateCandidates(const std::string& value) { FAudioSampleRateCandidates = value; }
    void SetAudioChannelsCandidates(const std::string& value) { FAudioChannelsCandidates = value; }
    void SetVideoQuality(const std::string& value) { FVideoQuality = value; }
    void SetNormalizeLoudness(bool value) { FNormalizeLoudness = value; }

    // The rewriting read accessors.
    std::string GetFileExt() const;     // "mp3" -> ".mp3"; ".mp3" and "" unchanged
    std::string GetVideoCodec() const;  // "wmv3x" -> "wmv2x"
    std::string GetAudioCodec() const;  // "wma9x", "wmalsl" -> "wma7x"

    // The candidate lists, cut at every comma; pieces are neither trimmed nor
    // dropped when empty, except the retired codec names.
    TStringList GetNormTypeCandidates() const;
    TStringList GetVideoCodecCandidates() const;
    TStringList GetFrameSizeCandidates() const;
    TStringList GetVideoBitrateCandidates() const;
    TStringList GetFrameRateCandidates() const;
    TStringList GetFrameAspectRatioCandidates() const;
    TStringList GetAudioCodecCandidates() const;
    TStringList GetAudioBitrateCandidates() const;
    TStringList GetAudioSampleRateCandidates() const;
    TStringList GetAudioChannelsCandidates() const;

    bool IsSystemProfile() const { return FSysProfileName.empty(); }
    bool IsAudioOnly() const;
    std::string DisplayName() const;  // "MP3 (.mp3)": the text of profile drop-downs
    std::string ShortName() const;    // shown in the file list

    bool DisableAudio() const { return FDisableAudio; }
    void SetDisableAudio(bool value) { FDisableAudio = value; }
    const std::string& FilePath() const { return FFilePath; }

    // Errors (missing file, bad XML, a value that does not convert, a
    // container or extension that TProfileCheck refuses) propagate; FilePath
    // then keeps its old value. A loaded profile has DisableAudio off.
    void LoadFromFile(const std::string& fileName);
    // Sets FilePath first, then writes (replacing the file).
    void SaveToFile(const std::string& fileName);

    // A copy made through the XML form, so it holds the rewritten values; it
    // also takes DisableAudio and FilePath.
    std::unique_ptr<TProfile> Clone() const;
    // A clone that is a user profile derived from this profile's system profile.
    std::unique_ptr<TProfile> CloneAsUserProfile() const;

private:
    std::string FSysProfileName;
    std::string FName;
    std::string FSName;
    std::string FFormat;
    std::string FFileExt;
    std::string FNormType;
    std::string FVideoCodec;
    std::string FFrameSize;
    std::string FVideoBitrate;
    std::string FFrameRate;
    std::string FFrameAspectRatio;
    std::string FAudioCodec;
    std::string FAudioBitrate;
    std::string FAudioSampleRate;
    std::string FAudioChannels;
    std::string FNormTypeCandidates;
    std::string FVideoCodecCandidates;
    std::string FFrameSizeCandidates;
    std::string FVideoBitrateCandidates;
    std::string FFrameRateCandidates;
    std::string FFrameAspectRatioCandidates;
    std::string FAudioCodecCandidates;
    std::string FAudioBitrateCandidates;
    std::string FAudioSampleRateCandidates;
    std::string FAudioChannelsCandidates;
    std::string FVideoQuality;
    bool FNormalizeLoudness = false;

    bool FDisableAudio = false;
    std::string FFilePath;
};
