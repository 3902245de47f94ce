/*
 * Decides whether a profile's container and extension lead to one ordinary output file, and words
 * the refusal if they do not. Problem first tests the form of both texts, then judges the
 * container; the extension is judged only when no container results from Format. Both judgements
 * ask av_guess_format once that function pointer is set, and the fixed lists cover the time
 * before. Check turns a non-empty answer into an exception.
 */
#include "profiles/ProfileCheck.h"

#include "media/EntryPoints.h"
#include "profiles/FFmpegProfile.h"
#include "profiles/Profile.h"
#include "util/StrUtils.h"

#include <algorithm>

namespace {

// The muxers that write no file of their own (they open further files or
// network addresses themselves, or nothing at all), or a series of pictures
// or segments; "pgmyuv" is the engine's old name for image2.
constexpr const char* ListedMuxers[] = {
    "dash", "fifo", "fifo_test", "hds", "hls", "image2", "image2pipe", "null", "pgmyuv", "rtsp", "sap",
    "segment", "smoothstreaming", "ssegment", "stream_segment", "tee", "webm_chunk",
};

// The extensions by which the libraries pick one of them.
constexpr const char ListedExtensions[] =
    "mpd,m3u8,chk,bmp,dpx,exr,jls,jpeg,jpg,jxl,ljpg,pam,pbm,pcx,pfm,pgm,pgmyuv,phm,png,ppm,sgi,tga,tif,tiff,jp2,"
    "j2c,j2k,xwd,sun,ras,rs,im1,im8,im24,sunras,vbn,xbm,xface,pix,y,qoi";

// Plain ASCII ranges, so the answer does not depend on the locale and the bytes of accented UTF-8
// letters fail.
bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsWord(const std::string& text)
{
    // The empty test is needed because all_of answers true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsLetterOrDigit);
}

// Letters, digits and "_", as the libraries name their muxers.
bool IsMuxerName(const std::string& text)
{
    return !text.empty()
           && std::all_of(text.begin(), text.end(), [](char c) { return c == '_' || IsLetterOrDigit(c); });
}

// "mp3", "tar.gz", or nothing at all.
bool IsPlainExtension(const std::string& extension)
{
    // No extension is acceptable here; Problem then skips the extension lookup as well.
    if (extension.empty())
        return true;
    // "tar.gz" gives two words and passes, "a.b.c" gives three and fails. A path separator or a
    // blank fails in IsWord.
    const TStringList parts = TStrUtils::Split(extension, ".");
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), IsWord);
}

// The muxer does not write one ordinary file of its own.
bool WritesNoSingleFile(const AVOutputFormat& muxer)
{
    // Either sign is enough. The muxer's name may be several names joined by commas, which
    // IsListedMuxer takes apart.
    return (muxer.flags & AVFMT_NOFILE) != 0 || TProfileCheck::IsListedMuxer(muxer.name);
}

bool IsRefusedContainer(const std::string& name)
{
    // The fixed list comes first, so its names are refused whether or not the libraries are
    // loaded.
    if (TProfileCheck::IsListedMuxer(name))
        return true;
    if (!AVFormatLib.av_guess_format)
        return false;
    // Looked up by name alone. A name the libraries do not know gives null and is not refused
    // here.
    const AVOutputFormat* muxer = AVFormatLib.av_guess_format(name.c_str(), nullptr, nullptr);
    return muxer && WritesNoSingleFile(*muxer);
}

bool IsRefusedByExtension(const std::string& extension)
{
    if (!AVFormatLib.av_guess_format)
        return TProfileCheck::IsListedExtension(extension);
    // The lookup by extension wants a file name, so "mp3" is asked as "output.mp3".
    const AVOutputFormat* muxer = AVFormatLib.av_guess_format(nullptr, ("output." + extension).c_str(), nullptr);
    return muxer && WritesNoSingleFile(*muxer);
}

std::string Refusal(const char* property, const std::string& value, const char* reason)
{
    return FormatText("'%s' is not a valid value for property %s: %s", TStrUtils::Printable(value).c_str(), property,
                      reason);
}

}  // namespace

namespace TProfileCheck {

bool IsListedMuxer(const std::string& name)
{
    // One listed name among several is enough: "stream_segment,ssegment" matches at its first
    // part.
    for (const std::string& part : TStrUtils::Split(name, ","))
        for (const char* listed : ListedMuxers)
            if (TStrUtils::SameText(part, listed))
                return true;
    return false;
}

bool IsListedExtension(const std::string& extension)
{
    // Only the part after the last dot counts: "tar.jpg" is tested as "jpg". Without a dot rfind
    // gives npos, and npos + 1 wraps to 0, so the whole text is taken.
    const std::string last = extension.substr(extension.rfind('.') + 1);
    for (const std::string& listed : TStrUtils::Split(ListedExtensions, ","))
        if (TStrUtils::SameText(last, listed))
            return true;
    return false;
}

std::string Problem(const TProfile& profile)
{
    const std::string fileExt = profile.GetFileExt();
    // GetFileExt puts a dot before any non-empty text, so dropping one character leaves the bare
    // extension. The empty case is kept apart because substr(1) would throw on it.
    const std::string extension = fileExt.empty() ? fileExt : fileExt.substr(1);
    if (!IsPlainExtension(extension))
        return Refusal("FileExt", fileExt, "not a plain file extension");

    const std::string& format = profile.Format();
    // The form is tested before the name goes on to ContainerFormat and the libraries.
    if (!format.empty() && !IsMuxerName(format))
        return Refusal("Format", format, "not the name of a container format");
    const std::string container = TFFmpegProfile::ContainerFormat(format);
    if (!container.empty()) {
        // The mapped container is judged, but the message quotes Format as the profile holds it.
        if (IsRefusedContainer(container))
            return Refusal("Format", format, "the container does not write one ordinary file");
    } else if (!extension.empty() && IsRefusedByExtension(extension)) {
        return Refusal("FileExt", fileExt, "the container it chooses does not write one ordinary file");
    }
    return {};
}

void Check(const TProfile& profile)
{
    if (std::string problem = Problem(profile); !problem.empty())
        throw EProfileRefused(problem);
}

}  // namespace TProfileCheck
