/*
 * Opens a media file through the dynamically loaded format library and hands the resulting context
 * to the base class for analysis. LoadFile drops the previous file, opens the new one, lets the
 * library examine its streams and then has them counted. FOwnsContext records that the context was
 * opened here, which decides whether CloseFile frees it or merely forgets it.
 */
#include "probe/AVProbe.h"

#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"
#include "probe/FFUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

TAVProbe::~TAVProbe()
{
    // The qualified name states which version runs: virtual dispatch in a destructor does not
    // reach further derived classes.
    TAVProbe::CloseFile();
}

bool TAVProbe::LoadLibraries(const std::string& folder)
{
    FFLoader().SetLibraryPath(folder);
    const bool loaded = FFLoader().LoadLibs(ProbeLibraries);
    if (!loaded)
        FLastErrMsg = FFLoader().LastErrMsg();
    return loaded;
}

void TAVProbe::CloseFile()
{
    if (FContext && FOwnsContext) {
        // Closing frees the decoders the stream analysis left in the streams.
        const auto codecs = LockCodecs();
        AVFormatLib.avformat_close_input(&FContext);
    }
    // The base version clears the pointer, the ownership flag and the stream counts, so it has to
    // run after the context is freed. Closing twice is harmless.
    TCustomAVProbe::CloseFile();
}

bool TAVProbe::LoadFile(const std::string& fileName, const std::string& forcedFormat)
{
    // Throws before CloseFile, so a missing library leaves the current file open. Any later
    // failure leaves no file loaded.
    CheckLibs();
    CloseFile();
    const AVInputFormat* format = nullptr;
    if (!forcedFormat.empty()) {
        format = AVFormatLib.av_find_input_format(forcedFormat.c_str());
        if (!format) {
            FLastErrMsg = FormatText("Unknown input format: %s", forcedFormat.c_str());
            return false;
        }
    }
    // A FIFO or a device would keep the open (or the reading) waiting.
    if (!IsLibraryAddress(fileName)) {
        if (const std::string kind = TFileUtils::SpecialFileKind(fileName); !kind.empty()) {
            FLastErrMsg = FormatText("%s: not an ordinary file (%s)", fileName.c_str(), kind.c_str());
            return false;
        }
    }
    const std::string libFileName = ToLibFileName(fileName);
    AVFormatContext* context = nullptr;
    const int opened = OpenInputContext(&context, libFileName, format, nullptr);
    if (opened < 0) {
        FLastErrMsg = OpenErrorText(fileName, RefineOpenError(opened, libFileName, format != nullptr));
        CloseFile();
        return false;
    }
    // From here the context belongs to the probe, so the CloseFile call in the failure branch
    // below frees it.
    FContext = context;
    FOwnsContext = true;
    int found = 0;
    {
        // The stream analysis opens decoders inside the library.
        const auto codecs = LockCodecs();
        found = AVFormatLib.avformat_find_stream_info(FContext, nullptr);
    }
    if (found < 0) {
        FLastErrMsg = FormatText("%s: could not find codec parameters", fileName.c_str());
        CloseFile();
        return false;
    }
    AnalyseStreams();
    // Set last because CloseFile clears it; it thus names the format of a successfully loaded file
    // only.
    FForcedFormat = forcedFormat;
    return true;
}
