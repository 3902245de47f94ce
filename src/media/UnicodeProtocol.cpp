#include "media/UnicodeProtocol.h"

#include "media/EntryPoints.h"
#include "util/Assert.h"
#include "util/StrUtils.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t UnicodeURLPrefixLength = sizeof UnicodeURLPrefix - 1;

using TIOOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// The library's own io_open, taken from the latest context the protocol was
// installed on (it is the same function for every context of the loaded
// library, and a re-loaded library gives it anew).
std::atomic<TIOOpen> LibraryIOOpen = nullptr;

// The library's file protocol for the name a URL stands for. "file:" keeps a
// name with a colon of its own from being read as another protocol.
std::string PlainURL(const char* url)
{
    if (url && IsUnicodeURL(url))
        return "file:" + DecodeUnicodeURL(url);
    return url ? url : "";
}

int UnicodeIOOpen(
    AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options)
{
    const TIOOpen open = LibraryIOOpen;
    if (!open)
        return AVERROR(ENOSYS);
    if (url && IsUnicodeURL(url))
        return open(context, io, PlainURL(url).c_str(), flags, options);
    return open(context, io, url, flags, options);
}

} // namespace

bool NeedsUnicodeProtocol(const std::string& name)
{
    // Linux file calls take the UTF-8 bytes of any name unchanged, so no name
    // needs the detour (URLs such as http: are never rewritten anyway).
    (void)name;
    return false;
}

std::string EncodeUnicodeURL(const std::string& name)
{
    return UnicodeURLPrefix + name;
}

bool IsUnicodeURL(const std::string& url)
{
    return url.size() > UnicodeURLPrefixLength
        && url.compare(0, UnicodeURLPrefixLength, UnicodeURLPrefix) == 0;
}

std::string DecodeUnicodeURL(const std::string& url)
{
    std::string name = url;
    for (int i = 0; i < 2; ++i) {
        const size_t colon = name.find(':');
        name.erase(0, colon == std::string::npos ? 0 : colon + 1);
    }
    return name;
}

bool IsLibraryAddress(const std::string& name)
{
    // The library reads "scheme:" at the start of a name as a protocol. Only
    // "scheme://" addresses and the library's own "file:" and "pipe:" are
    // meant that way here: "Song: Live.wav" is a file in the current folder.
    const size_t scheme = name.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (scheme == 0 || scheme == std::string::npos || name[scheme] != ':')
        return false;
    const std::string prefix = name.substr(0, scheme);
    return name.compare(scheme, 3, "://") == 0 || prefix == "file" || prefix == "pipe" || IsUnicodeURL(name);
}

std::string ToLibFileName(const std::string& name)
{
    if (NeedsUnicodeProtocol(name))
        return EncodeUnicodeURL(name);
    if (name.find(':') != std::string::npos && name[0] != '/' && !IsLibraryAddress(name))
        return "file:" + name;
    return name;
}

std::string FromLibFileName(const std::string& libName)
{
    if (IsUnicodeURL(libName))
        return DecodeUnicodeURL(libName);
    return libName.compare(0, 5, "file:") == 0 ? libName.substr(5) : libName;
}

void RegisterUnicodeProtocol()
{
    CONVOY_ASSERT(AVFormatLib.avformat_open_input != nullptr);
    CONVOY_ASSERT(AVFormatLib.avio_open2 != nullptr);
}

void InstallUnicodeIO(AVFormatContext* context)
{
    if (context->io_open == &UnicodeIOOpen)
        return;
    LibraryIOOpen = context->io_open;
    context->io_open = &UnicodeIOOpen;
}

int OpenInputContext(AVFormatContext** context, const std::string& libFileName, const AVInputFormat* format,
    AVDictionary** options)
{
    if (!*context) {
        *context = AVFormatLib.avformat_alloc_context();
        if (!*context)
            return AVERROR(ENOMEM);
    }
    InstallUnicodeIO(*context);
    // A source is the file it names: the image demuxer would read "%d" in
    // "shot%d.png" as a frame number and look for "shot1.png". Only a caller
    // that forces that demuxer (or sets the pattern type) asks for a sequence.
    AVDictionary* own = nullptr;
    AVDictionary** dictionary = options ? options : &own;
    const bool literal = !(format && std::strcmp(format->name, "image2") == 0)
                         && !AVUtilLib.av_dict_get(*dictionary, "pattern_type", nullptr, 0);
    // The image demuxer takes a name without opening it: a file name that
    // names nothing fails here, as it does with any other demuxer. A forced
    // format may take a name that is no file (a device, a filter graph).
    if (literal && !format) {
        const std::string fileName = FromLibFileName(libFileName);
        if (!IsLibraryAddress(fileName) && access(fileName.c_str(), F_OK) != 0) {
            const int missing = AVERROR(errno);
            AVFormatLib.avformat_free_context(*context);
            *context = nullptr;
            return missing;
        }
    }
    if (literal)
        AVUtilLib.av_dict_set(dictionary, "pattern_type", "none", 0);
    const int opened = AVFormatLib.avformat_open_input(context, libFileName.c_str(), format, dictionary);
    // What no demuxer took goes back to the caller without the entry added here.
    if (literal)
        AVUtilLib.av_dict_set(dictionary, "pattern_type", nullptr, 0);
    AVUtilLib.av_dict_free(&own);
    return opened;
}

int OpenFileIO(AVIOContext** io, const std::string& libFileName, int flags, const AVIOInterruptCB* interrupt,
    AVDictionary** options)
{
    return AVFormatLib.avio_open2(io, PlainURL(libFileName.c_str()).c_str(), flags, interrupt, options);
}
