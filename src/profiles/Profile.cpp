/*
 * Holds one set of output settings as text and moves it to and from XML through a table of
 * published properties. Loading resets the optional settings, reads the file, checks the result
 * and only then records the path. Saving and cloning read through the same table, so both see the
 * rewritten extension and codec names. The getters work from the stored fields on each call,
 * cutting comma-separated texts into lists and replacing or removing retired codec names.
 */
#include "profiles/Profile.h"

#include "profiles/ProfileCheck.h"
#include "serializer/XmlSerializer.h"

#include <QLocale>
#include <QString>

#include <algorithm>

namespace {

// An empty text gives a list with no entries, while empty pieces inside a text are kept:
// "128,,192" gives three entries, the middle one empty.
TStringList CutCandidates(const std::string& text)
{
    return text.empty() ? TStringList{} : TStrUtils::Split(text, ",");
}

// Compares whole entries without regard to case and without trimming, so " wmv3x" with a leading
// blank stays in.
TStringList WithoutNames(TStringList list, std::initializer_list<const char*> names)
{
    std::erase_if(list, [&](const std::string& entry) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return TStrUtils::SameText(entry, name); });
    });
    return list;
}

}  // namespace

// The table is built once and shared by every profile, which works because it is given member
// pointers, not values. FileExt and the two codecs are bound to the rewriting getters, so a stored
// "mp3" is written as ".mp3".
const TPublishedPropList& TProfile::PublishedProps() const
{
    using TTypInfoUtils::BoolProp;
    using TTypInfoUtils::StoredWhen;
    using TTypInfoUtils::StringProp;
    // The order is the order of the attributes in a profile file.
    static const TPublishedPropList props = {
        StringProp<TProfile>("SysProfileName", &TProfile::SysProfileName, &TProfile::SetSysProfileName),
        StringProp<TProfile>("Name", &TProfile::Name, &TProfile::SetName),
        StringProp<TProfile>("SName", &TProfile::SName, &TProfile::SetSName),
        StringProp<TProfile>("Format", &TProfile::Format, &TProfile::SetFormat),
        StringProp<TProfile>("FileExt", &TProfile::GetFileExt, &TProfile::SetFileExt),
        StringProp<TProfile>("NormType", &TProfile::NormType, &TProfile::SetNormType),
        StringProp<TProfile>("VideoCodec", &TProfile::GetVideoCodec, &TProfile::SetVideoCodec),
        StringProp<TProfile>("FrameSize", &TProfile::FrameSize, &TProfile::SetFrameSize),
        StringProp<TProfile>("VideoBitrate", &TProfile::VideoBitrate, &TProfile::SetVideoBitrate),
        StringProp<TProfile>("FrameRate", &TProfile::FrameRate, &TProfile::SetFrameRate),
        StringProp<TProfile>("FrameAspectRatio", &TProfile::FrameAspectRatio, &TProfile::SetFrameAspectRatio),
        StringProp<TProfile>("AudioCodec", &TProfile::GetAudioCodec, &TProfile::SetAudioCodec),
        StringProp<TProfile>("AudioBitrate", &TProfile::AudioBitrate, &TProfile::SetAudioBitrate),
        StringProp<TProfile>("AudioSampleRate", &TProfile::AudioSampleRate, &TProfile::SetAudioSampleRate),
        StringProp<TProfile>("AudioChannels", &TProfile::AudioChannels, &TProfile::SetAudioChannels),
        StringProp<TProfile>("NormTypeCandidates", &TProfile::NormTypeCandidates, &TProfile::SetNormTypeCandidates),
        StringProp<TProfile>("VideoCodecCandidates", &TProfile::VideoCodecCandidates,
                             &TProfile::SetVideoCodecCandidates),
        StringProp<TProfile>("FrameSizeCandidates", &TProfile::FrameSizeCandidates,
                             &TProfile::SetFrameSizeCandidates),
        StringProp<TProfile>("VideoBitrateCandidates", &TProfile::VideoBitrateCandidates,
                             &TProfile::SetVideoBitrateCandidates),
        StringProp<TProfile>("FrameRateCandidates", &TProfile::FrameRateCandidates,
                             &TProfile::SetFrameRateCandidates),
        StringProp<TProfile>("FrameAspectRatioCandidates", &TProfile::FrameAspectRatioCandidates,
                             &TProfile::SetFrameAspectRatioCandidates),
        StringProp<TProfile>("AudioCodecCandidates", &TProfile::AudioCodecCandidates,
                             &TProfile::SetAudioCodecCandidates),
        StringProp<TProfile>("AudioBitrateCandidates", &TProfile::AudioBitrateCandidates,
                             &TProfile::SetAudioBitrateCandidates),
        StringProp<TProfile>("AudioSampleRateCandidates", &TProfile::AudioSampleRateCandidates,
                             &TProfile::SetAudioSampleRateCandidates),
        StringProp<TProfile>("AudioChannelsCandidates", &TProfile::AudioChannelsCandidates,
                             &TProfile::SetAudioChannelsCandidates),
        StoredWhen<TProfile>(StringProp<TProfile>("VideoQuality", &TProfile::VideoQuality, &TProfile::SetVideoQuality),
                             [](const TProfile& p) { return !p.FVideoQuality.empty(); }),
        StoredWhen<TProfile>(BoolProp<TProfile>("NormalizeLoudness", &TProfile::NormalizeLoudness,
                                                &TProfile::SetNormalizeLoudness),
                             &TProfile::NormalizeLoudness),
    };
    return props;
}

std::string TProfile::GetFileExt() const
{
    // front() is undefined on an empty string, so emptiness is tested first; an empty extension
    // also stays empty instead of becoming a lone dot.
    if (!FFileExt.empty() && FFileExt.front() != '.')
        return "." + FFileExt;
    return FFileExt;
}

std::string TProfile::GetVideoCodec() const
{
    return TStrUtils::SameText(FVideoCodec, "wmv3x") ? "wmv2x" : FVideoCodec;
}

std::string TProfile::GetAudioCodec() const
{
    if (TStrUtils::SameText(FAudioCodec, "wma9x") || TStrUtils::SameText(FAudioCodec, "wmalsl"))
        return "wma7x";
    return FAudioCodec;
}

TStringList TProfile::GetNormTypeCandidates() const { return CutCandidates(FNormTypeCandidates); }
TStringList TProfile::GetVideoCodecCandidates() const
{
    // The retired name is removed here, not replaced as in GetVideoCodec: replacing it would turn
    // "wmv2x,wmv3x" into two equal entries.
    return WithoutNames(CutCandidates(FVideoCodecCandidates), {"wmv3x"});
}
TStringList TProfile::GetFrameSizeCandidates() const { return CutCandidates(FFrameSizeCandidates); }
TStringList TProfile::GetVideoBitrateCandidates() const { return CutCandidates(FVideoBitrateCandidates); }
TStringList TProfile::GetFrameRateCandidates() const { return CutCandidates(FFrameRateCandidates); }
TStringList TProfile::GetFrameAspectRatioCandidates() const { return CutCandidates(FFrameAspectRatioCandidates); }
TStringList TProfile::GetAudioCodecCandidates() const
{
    return WithoutNames(CutCandidates(FAudioCodecCandidates), {"wma9x", "wmalsl"});
}
TStringList TProfile::GetAudioBitrateCandidates() const { return CutCandidates(FAudioBitrateCandidates); }
TStringList TProfile::GetAudioSampleRateCandidates() const { return CutCandidates(FAudioSampleRateCandidates); }
TStringList TProfile::GetAudioChannelsCandidates() const { return CutCandidates(FAudioChannelsCandidates); }

bool TProfile::IsAudioOnly() const
{
    // All five video settings must be empty, so even "auto" as the frame rate makes this a video
    // profile. NormType is not consulted.
    return FVideoCodec.empty() && FFrameSize.empty() && FVideoBitrate.empty() && FFrameRate.empty()
           && FFrameAspectRatio.empty();
}

std::string TProfile::DisplayName() const
{
    return FormatText("%s (%s)", FName.c_str(), GetFileExt().c_str());
}

std::string TProfile::ShortName() const
{
    if (!FSName.empty())
        return FSName;
    const std::string ext = GetFileExt();
    // At least two characters means something follows the dot: ".mp3" gives "MP3", while an empty
    // extension or a lone "." falls through to the full name.
    if (ext.size() >= 2)
        return QLocale().toUpper(QString::fromStdString(ext.substr(1))).toStdString();
    return FName;
}

void TProfile::LoadFromFile(const std::string& fileName)
{
    // A file without the optional attributes leaves them at their defaults,
    // not at what this object held before.
    FVideoQuality.clear();
    FNormalizeLoudness = false;
    TXmlSerializer::LoadFromFile(*this, fileName);
    // Runs on the values just read and before the path is recorded, so an error here or in the
    // reading leaves FilePath and DisableAudio as they were. The other properties are not rolled
    // back; TProfileList::LoadFromFolder discards such an object.
    TProfileCheck::Check(*this);
    FFilePath = fileName;
    FDisableAudio = false;
}

void TProfile::SaveToFile(const std::string& fileName)
{
    // ChangeAndWrite passes this object's own FilePath, so fileName can refer to FFilePath itself;
    // the assignment then changes nothing.
    FFilePath = fileName;
    TXmlSerializer::SaveToFile(*this, fileName);
}

std::unique_ptr<TProfile> TProfile::Clone() const
{
    auto copy = std::make_unique<TProfile>();
    TXmlSerializer::LoadFromString(*copy, TXmlSerializer::SaveToString(*this));
    // Neither field is in PublishedProps, so the XML form does not carry them. A further field
    // kept only in memory needs its own line here.
    copy->FDisableAudio = FDisableAudio;
    copy->FFilePath = FFilePath;
    return copy;
}

std::unique_ptr<TProfile> TProfile::CloneAsUserProfile() const
{
    std::unique_ptr<TProfile> copy = Clone();
    // A clone of a user profile keeps the original system profile's name, so derivation stays one
    // level deep: system "MP3" saved as "A", then "A" saved as "B", gives both the SysProfileName
    // "MP3". FilePath is still the source's until the clone is saved elsewhere.
    copy->SetSysProfileName(IsSystemProfile() ? FName : FSysProfileName);
    return copy;
}
