#include "gui/profiles/ProfileSettingRows.h"

namespace {

TProfileSettingRow Row(TSettingGroup group, const char* labelName, const char* caption, const char* boxName)
{
    TProfileSettingRow row;
    row.Group = group;
    row.LabelName = labelName;
    row.Caption = caption;
    row.BoxName = boxName;
    return row;
}

// A choice from the profile's getter (a text or a reference to one), setter
// and candidate list of the setting.
template <class TGetter>
TProfileSettingRow Choice(TSettingGroup group, const char* labelName, const char* caption, const char* boxName,
                          TGetter value, void (TProfile::*setValue)(const std::string&),
                          TStringList (TProfile::*candidates)() const)
{
    TProfileSettingRow row = Row(group, labelName, caption, boxName);
    row.Value = [value](const TProfile& profile) { return std::string((profile.*value)()); };
    row.SetValue = [setValue](TProfile& profile, const std::string& text) { (profile.*setValue)(text); };
    row.Candidates = [candidates](const TProfile& profile) { return (profile.*candidates)(); };
    return row;
}

TProfileSettingRow Switch(TSettingGroup group, const char* boxName, const char* caption,
                          bool (TProfile::*isOn)() const, void (TProfile::*setOn)(bool))
{
    TProfileSettingRow row = Row(group, nullptr, caption, boxName);
    row.IsOn = [isOn](const TProfile& profile) { return (profile.*isOn)(); };
    row.SetOn = [setOn](TProfile& profile, bool on) { (profile.*setOn)(on); };
    return row;
}

TProfileSettingRow ShownOnlyFor(TProfileSettingRow row, bool (*showsFor)(const TProfile&))
{
    row.ShowsFor = showsFor;
    return row;
}

// A TV standard is offered for a video profile that has one and names others.
bool OffersAStandard(const TProfile& profile)
{
    return !profile.IsAudioOnly() && !profile.NormType().empty() && !profile.NormTypeCandidates().empty();
}

}  // namespace

const std::vector<TProfileSettingRow>& ProfileSettingRows()
{
    using enum TSettingGroup;
    using P = TProfile;
    static const std::vector<TProfileSettingRow> rows = {
        Choice(Video, "lblVideoCodec", "Video Codec:", "cbVideoCodec", &P::GetVideoCodec, &P::SetVideoCodec,
               &P::GetVideoCodecCandidates),
        Choice(Video, "lblVideoSize", "Video Size:", "cbVideoSize", &P::FrameSize, &P::SetFrameSize,
               &P::GetFrameSizeCandidates),
        Choice(Video, "lblVideoBitrate", "Bit Rate (kbps):", "cbVideoBitrate", &P::VideoBitrate,
               &P::SetVideoBitrate, &P::GetVideoBitrateCandidates),
        Choice(Video, "lblFrameRate", "Frame Rate (fps):", "cbFrameRate", &P::FrameRate, &P::SetFrameRate,
               &P::GetFrameRateCandidates),
        Choice(Video, "lblAspectRatio", "Aspect Ratio:", "cbAspectRatio", &P::FrameAspectRatio,
               &P::SetFrameAspectRatio, &P::GetFrameAspectRatioCandidates),
        ShownOnlyFor(Choice(Video, "lblNormType", "Standard:", "cbNormType", &P::NormType, &P::SetNormType,
                            &P::GetNormTypeCandidates),
                     OffersAStandard),

        Choice(Audio, "lblAudioCodec", "Audio Codec:", "cbAudioCodec", &P::GetAudioCodec, &P::SetAudioCodec,
               &P::GetAudioCodecCandidates),
        Choice(Audio, "lblAudioBitrate", "Bit Rate (kbps):", "cbAudioBitrate", &P::AudioBitrate,
               &P::SetAudioBitrate, &P::GetAudioBitrateCandidates),
        Choice(Audio, "lblSampleRate", "Sample Rate (Hz):", "cbSampleRate", &P::AudioSampleRate,
               &P::SetAudioSampleRate, &P::GetAudioSampleRateCandidates),
        Choice(Audio, "lblChannels", "Channels:", "cbChannels", &P::AudioChannels, &P::SetAudioChannels,
               &P::GetAudioChannelsCandidates),
        Switch(Audio, "cbDisableAudio", "Disable Audio", &P::DisableAudio, &P::SetDisableAudio),
    };
    return rows;
}
