// Presets: named option texts for the libraries' options, built in or read
// from a file.

#include "engine/OptionHandlers.h"

#include "engine/FFmpegException.h"
#include "engine/OptionValues.h"
#include "util/FileUtils.h"

namespace {

// One built-in preset: the name it is looked up by and its option lines, separated by "\n" in the
// same form a preset file has. Both pointers refer to string literals, so entries own nothing and
// stay valid for the whole run.
struct TOptionsPreset {
    const char* Name;
    const char* Text;
};

// The libx264 presets. They were written for an older encoder wrapper whose
// settings were shared codec options; the wrapper of today keeps most of
// them as options of its own, and the lines here use those:
//   flags2=+/-wpred, mixed_refs, dct8x8, fastpskip, bpyramid ->
//     weightb, mixed-refs, 8x8dct, fast-pskip (1/0), b-pyramid (normal/none)
//   partitions=+partXxY...       -> partitions=<list of the "+" ones>, or none
//   directpred=N                 -> direct-pred=N (same numbering)
//   cqp=N                        -> qp=N
//   flags=+loop                  -> deblock=0:0 (the wrapper ignores the flag)
// coder, me_method, b_strategy and sc_threshold keep their names: the
// wrapper has options of its own by those names.
#define CONVOY_PRESET_A "me_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
// The shared pieces end with a newline because the compiler joins neighbouring literals without a
// separator. Without it, "qdiff=4" followed by "bf=3" would become the single line "qdiff=4bf=3"
// and be read as qdiff with the value "4bf=3".
#define CONVOY_PRESET_B "qcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\n"
#define CONVOY_PRESET_DEBLOCK_CHROMA "deblock=0:0\ncmp=+chroma\n"

// Each line needs both a name and a value, since ApplyPresetLine throws on anything else. Table
// order is what BuiltInPresetNames returns, and on equal names the first entry would win.
// libx264-max writes its motion and keyframe lines out because its me_range is 24, where the
// shared piece has 16.
constexpr TOptionsPreset BuiltInPresets[] = {
    {"libx264-baseline",
     "coder=0\nbf=0\nweightb=0\n8x8dct=0"},
    {"libx264-default",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,b8x8\nme_method=hex\nsubq=7\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "bf=3\nrefs=3\ndirect-pred=1\ntrellis=1\n"
     "mixed-refs=1\nweightb=1\n8x8dct=1\nfast-pskip=1"},
    {"libx264-fastfirstpass",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=none\nme_method=dia\nsubq=1\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "bf=3\nrefs=1\ndirect-pred=3\ntrellis=0\n"
     "b-pyramid=none\nweightb=0\nmixed-refs=0\n8x8dct=0\nfast-pskip=1"},
    {"libx264-hq",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,b8x8\nme_method=umh\nsubq=8\n" CONVOY_PRESET_A
     "b_strategy=2\n" CONVOY_PRESET_B "bf=3\nrefs=4\ndirect-pred=3\ntrellis=1\n"
     "weightb=1\nmixed-refs=1\n8x8dct=1\nfast-pskip=1"},
    {"libx264-ipod320",
     "coder=0\nbf=0\nweightb=0\n8x8dct=0\nlevel=13\nmaxrate=768000\nbufsize=3000000"},
    {"libx264-ipod640",
     "coder=0\nbf=0\nrefs=1\nweightb=0\n8x8dct=0\nlevel=30\nmaxrate=10000000\nbufsize=10000000"},
    {"libx264-lossless_fast",
     "coder=0\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i4x4,p8x8\nme_method=hex\nsubq=3\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "direct-pred=1\nfast-pskip=1\nqp=0"},
    {"libx264-lossless_max",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,p4x4\nme_method=esa\nsubq=8\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "refs=16\ndirect-pred=1\nmixed-refs=1\n8x8dct=1\nfast-pskip=1\nqp=0"},
    {"libx264-lossless_medium",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i4x4,p8x8,p4x4\nme_method=hex\nsubq=5\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "direct-pred=1\nfast-pskip=1\nqp=0"},
    {"libx264-lossless_slow",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,p4x4\nme_method=umh\nsubq=6\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "refs=2\ndirect-pred=1\n8x8dct=1\nfast-pskip=1\nqp=0"},
    {"libx264-lossless_slower",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,p4x4\nme_method=umh\nsubq=8\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "refs=4\ndirect-pred=1\nmixed-refs=1\n8x8dct=1\nfast-pskip=1\nqp=0"},
    {"libx264-lossless_ultrafast",
     "coder=0\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=none\nme_method=dia\nsubq=0\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "direct-pred=1\nfast-pskip=1\nqp=0"},
    {"libx264-main",
     "8x8dct=0"},
    {"libx264-max",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,p4x4,b8x8\nme_method=tesa\nsubq=10\n"
     "me_range=24\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
     "b_strategy=2\n" CONVOY_PRESET_B "bf=3\nrefs=16\ndirect-pred=3\ntrellis=2\n"
     "weightb=1\nmixed-refs=1\n8x8dct=1\nfast-pskip=0"},
    {"libx264-normal",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,b8x8\nme_method=hex\nsubq=6\n" CONVOY_PRESET_A
     "b_strategy=1\n" CONVOY_PRESET_B "bf=3\nrefs=2\ndirect-pred=3\ntrellis=0\n"
     "weightb=1\n8x8dct=1\nfast-pskip=1"},
    {"libx264-slowfirstpass",
     "coder=1\n" CONVOY_PRESET_DEBLOCK_CHROMA "partitions=i8x8,i4x4,p8x8,b8x8\nme_method=hex\nsubq=6\n" CONVOY_PRESET_A
     "b_strategy=2\n" CONVOY_PRESET_B "bf=3\nrefs=1\ndirect-pred=3\ntrellis=0\n"
     "weightb=1\n8x8dct=1\nfast-pskip=1"},
};

#undef CONVOY_PRESET_A
#undef CONVOY_PRESET_B
#undef CONVOY_PRESET_DEBLOCK_CHROMA

// The result points into the static table, so callers must not free it; null means no entry
// matched and lets FindPresetText try its next source.
const TOptionsPreset* FindBuiltInPreset(const std::string& name)
{
    for (const TOptionsPreset& preset : BuiltInPresets)
        if (TStrUtils::SameText(name, preset.Name))
            return &preset;
    return nullptr;
}

}  // namespace

TStringList TOptionHandlers::BuiltInPresetNames()
{
    TStringList names;
    for (const TOptionsPreset& preset : BuiltInPresets)
        names.emplace_back(preset.Name);
    return names;
}

// Tries three sources in turn: a built-in preset of the given name, a built-in one prefixed with
// the codec name, then a file. A built-in preset therefore hides a file of the same name. usedName
// returns the name that matched, for use in later error messages.
std::string TOptionHandlers::FindPresetText(const std::string& option, const std::string& preset,
                                          std::string& usedName) const
{
    usedName = preset;
    if (const TOptionsPreset* builtIn = FindBuiltInPreset(usedName))
        return builtIn->Text;
    // "vpre=default" with the video codec libx264 means "libx264-default".
    const std::string* codecName = nullptr;
    // The codec name is read as it stands now, so a codec set after this call plays no part.
    // SetCodecName clears the name for "copy", which leaves a copied video or audio stream without
    // a prefix of its own.
    if (option[0] == 'v' && !FSettings.VideoCodecName.empty())
        codecName = &FSettings.VideoCodecName;
    else if (option[0] == 'a' && !FSettings.AudioCodecName.empty())
        codecName = &FSettings.AudioCodecName;
    else if (!FSettings.SubtitleCodecName.empty())
        codecName = &FSettings.SubtitleCodecName;
    if (codecName) {
        usedName = *codecName + "-" + preset;
        if (const TOptionsPreset* builtIn = FindBuiltInPreset(usedName))
            return builtIn->Text;
    }
    // A preset file named by the option is read as the user asked.
    std::string content;
    // The path is the preset value as given, not the name with the codec prefix. A file that is
    // missing or can't be read ends in the exception below.
    if (TFileUtils::FileExists(preset) && TFileUtils::ReadFileBytes(preset, content)) {
        // usedName may still hold the prefixed name tried above; resetting it makes syntax errors
        // name the file.
        usedName = preset;
        return content;
    }
    // The message shows the last name tried: "foo" with the codec libx264 is reported as
    // "libx264-foo".
    throw FFmpegException(FormatText("Preset \"%s\" not found", usedName.c_str()));
}

// An empty option or preset is ignored without an error. Lines are applied in order, and the first
// bad one ends the work by exception, with the earlier lines already applied.
void TOptionHandlers::ApplyPreset(const std::string& option, const std::string& preset)
{
    if (option.empty() || preset.empty())
        return;
    std::string presetName;
    const std::string text = FindPresetText(option, preset, presetName);
    for (const std::string& rawLine : TOptionValues::SplitLines(text)) {
        // Trimming comes before the empty test, so a line of blanks is skipped instead of failing
        // as invalid syntax.
        const std::string line = TOptionValues::TrimBlanks(rawLine);
        if (!line.empty())
            ApplyPresetLine(presetName, line);
    }
}

// Unlike Set, this bypasses the option table: apart from the three codec names, keys go straight
// to the libraries' options, and a refused one raises an exception instead of being dropped.
void TOptionHandlers::ApplyPresetLine(const std::string& presetName, const std::string& line)
{
    // The first "=" splits the line, so a value may contain more of them. Blanks around it stay
    // part of the key or value.
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // Rejects "bf", "bf=" and "=3" alike.
    if (key.empty() || value.empty())
        throw FFmpegException(FormatText("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
    // Codec names live in the settings, so they go through SetCodecName, which also handles
    // "copy". The new name affects later preset lookups, not this one, whose text is already
    // found.
    if (TStrUtils::SameText(key, "acodec"))
        SetCodecName(AVMEDIA_TYPE_AUDIO, value);
    else if (TStrUtils::SameText(key, "vcodec"))
        SetCodecName(AVMEDIA_TYPE_VIDEO, value);
    else if (TStrUtils::SameText(key, "scodec"))
        SetCodecName(AVMEDIA_TYPE_SUBTITLE, value);
    else if (!FEngine.SetGenericOption(key, value))
        throw FFmpegException(FormatText("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                         presetName.c_str(), line.c_str(), key.c_str(), value.c_str()));
}
