/*
 * Describes the controls that edit a profile as a table of rows, each with its names, its caption
 * and the functions that read and write one setting. Choice builds the rows that pick from a list
 * and Switch the on/off rows; ShownOnlyFor and EnabledOnlyFor add a condition to a finished row.
 * No row holds a profile: the functions are given one at each call, so one table serves them all.
 * The video rate row is special, as it presents two settings of the profile, quality level and bit
 * rate, as a single choice.
 */
#include "gui/profiles/ProfileSettingRows.h"

#include "i18n/OvxMessages.h"
#include "profiles/FFmpegProfile.h"
#include "profiles/VideoQuality.h"

#include <functional>
#include <utility>

namespace {

// Fills in what both kinds of row share. The functions stay at their defaults, and Choice or
// Switch sets those of its own kind.
TProfileSettingRow Row(TSettingGroup group, const char* labelName, const char* caption, const char* boxName)
{
    TProfileSettingRow row;
    row.Group = group;
    row.LabelName = labelName;
    row.Caption = caption;
    row.BoxName = boxName;
    return row;
}

// A choice from the getter (a text or a reference to one), setter and
// candidate list of the setting: member functions of the profile, or
// functions that take the profile first.
template <class TGetter, class TSetter, class TCandidates>
TProfileSettingRow Choice(TSettingGroup group, const char* labelName, const char* caption, const char* boxName,
                          TGetter value, TSetter setValue, TCandidates candidates)
{
    TProfileSettingRow row = Row(group, labelName, caption, boxName);
    // The getter is captured by value because the row outlives this call. Its result is copied
    // into a string of its own, so a text read earlier survives a later setter even when the
    // getter returns a reference into the profile.
    row.Value = [value](const TProfile& profile) { return std::string(std::invoke(value, profile)); };
    row.SetValue = [setValue](TProfile& profile, const std::string& text) { std::invoke(setValue, profile, text); };
    row.Candidates = [candidates](const TProfile& profile) { return std::invoke(candidates, profile); };
    return row;
}

// A row for an on/off setting. It has no separate label, so LabelName is null and code that walks
// the rows must allow for that; Value, SetValue and Candidates are left unset.
template <class TGetter, class TSetter>
TProfileSettingRow Switch(TSettingGroup group, const char* boxName, const char* caption, TGetter isOn,
                          TSetter setOn)
{
    TProfileSettingRow row = Row(group, nullptr, caption, boxName);
    row.IsOn = [isOn](const TProfile& profile) { return std::invoke(isOn, profile); };
    row.SetOn = [setOn](TProfile& profile, bool on) { std::invoke(setOn, profile, on); };
    return row;
}

// Takes the row by value and hands it back changed, so it can wrap a Choice or Switch right inside
// the table. A row that is not wrapped keeps the default of ShowsFor.
TProfileSettingRow ShownOnlyFor(TProfileSettingRow row, bool (*showsFor)(const TProfile&))
{
    row.ShowsFor = showsFor;
    return row;
}

TProfileSettingRow EnabledOnlyFor(TProfileSettingRow row, bool (*enabledFor)(const TProfile&))
{
    row.EnabledFor = enabledFor;
    return row;
}

// Without its sound a profile without video would write nothing.
bool HasVideo(const TProfile& profile)
{
    return !profile.IsAudioOnly();
}

// A TV standard is offered for a video profile that has one and names others.
bool OffersAStandard(const TProfile& profile)
{
    return !profile.IsAudioOnly() && !profile.NormType().empty() && !profile.NormTypeCandidates().empty();
}

// The video rate box offers the quality levels after the rates, in the
// language shown. A picked level keeps the profile's bit rate, which the
// encoders without a quality mode still use.
constexpr std::pair<TQualityLevel, const char*> QualityCaptions[] = {
    {TQualityLevel::High, "QualityHigh"}, {TQualityLevel::Medium, "QualityMedium"}, {TQualityLevel::Small, "QualitySmall"}};

std::string QualityCaption(const char* key)
{
    // Looked up at each call and not kept, so the captions follow a change of language although
    // the table is built only once.
    return TOvxRSStore::Instance().Get(key);
}

// A stored quality level takes precedence over the bit rate: a profile with level High and rate
// 1500 shows the caption of High, and one whose level matches no entry shows 1500.
std::string VideoRate(const TProfile& profile)
{
    const TQualityLevel level = TVideoQuality::Parse(profile.VideoQuality());
    for (const auto& [shown, key] : QualityCaptions)
        if (shown == level)
            return QualityCaption(key);
    return profile.VideoBitrate();
}

void SetVideoRate(TProfile& profile, const std::string& text)
{
    // A level is recognised by its caption, so the text must come from a list filled in the
    // language that is current now. A text that equals no caption is taken as a bit rate.
    for (const auto& [level, key] : QualityCaptions)
        if (text == QualityCaption(key)) {
            // The level is stored under its fixed name and not its caption, which keeps the
            // profile independent of the language shown.
            profile.SetVideoQuality(TVideoQuality::StoredName(level));
            return;
        }
    // A picked rate has to remove the level; if one stayed stored, VideoRate would go on showing
    // it in place of the new rate.
    profile.SetVideoQuality({});
    profile.SetVideoBitrate(text);
}

TStringList VideoRateCandidates(const TProfile& profile)
{
    // A list of its own, so the captions added below do not get into the profile's candidates.
    TStringList candidates = profile.GetVideoBitrateCandidates();
    if (TFFmpegProfile::OffersVideoQuality(profile))
        for (const auto& caption : QualityCaptions)
            candidates.push_back(QualityCaption(caption.second));
    return candidates;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so callers may keep the
// reference and pointers to its rows.
const std::vector<TProfileSettingRow>& ProfileSettingRows()
{
    using enum TSettingGroup;
    using P = TProfile;
    // Most rows pass member functions of TProfile. The bit rate row passes the free functions
    // above, the Standard row shows only where OffersAStandard holds, and Disable Audio can be
    // used only for a profile with video. Captions are the English texts.
    static const std::vector<TProfileSettingRow> rows = {
        Choice(Video, "lblVideoCodec", "Video Codec:", "cbVideoCodec", &P::GetVideoCodec, &P::SetVideoCodec,
               &P::GetVideoCodecCandidates),
        Choice(Video, "lblVideoSize", "Video Size:", "cbVideoSize", &P::FrameSize, &P::SetFrameSize,
               &P::GetFrameSizeCandidates),
        Choice(Video, "lblVideoBitrate", "Bit Rate (kbps):", "cbVideoBitrate", VideoRate, SetVideoRate,
               VideoRateCandidates),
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
        EnabledOnlyFor(Switch(Audio, "cbDisableAudio", "Disable Audio", &P::DisableAudio, &P::SetDisableAudio),
                       HasVideo),
        Switch(Audio, "cbNormalizeLoudness", "Normalize loudness", &P::NormalizeLoudness, &P::SetNormalizeLoudness),
    };
    return rows;
}
