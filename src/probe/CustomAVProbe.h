#pragma once

#include "media/MediaHeaders.h"
#include "probe/FileStreamInfo.h"

#include <stdexcept>
#include <string>

// A media library the probe needs is not loaded ("LibAVCodec not loaded." ...).
class EAVProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Container and stream facts of an open format context.
//
// The probe describes a context that it opened itself (TAVProbe::LoadFile) or
// one that the engine or the player opened and attached. A probe is used by
// one thread at a time. Failures of the getters leave the record reset and
// the text in LastErrMsg; success never clears LastErrMsg.
class TCustomAVProbe {
public:
    TCustomAVProbe() = default;
    virtual ~TCustomAVProbe() = default;
    TCustomAVProbe(const TCustomAVProbe&) = delete;
    TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;

    // Describes `context` (none: nothing); the caller keeps it.
    virtual void AttachContext(AVFormatContext* context);
    // Forgets the context; the probe is empty afterwards.
    virtual void CloseFile();

    void GetFileStreamInfo(TFileStreamInfo& info);
    // An index below 0 stands for the first stream of the kind.
    void GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info);
    void GetAudioStreamInfo(TAudioStreamInfo& info) { GetAudioStreamInfo(-1, info); }
    void GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);
    void GetVideoStreamInfo(TVideoStreamInfo& info) { GetVideoStreamInfo(-1, info); }

    // The file name of the context, as the program spells it.
    std::string FileName();

    AVFormatContext* Context() const { return FContext; }
    // -1 each while no context is held.
    int StreamCount() const { return FStreamCount; }
    int ProgramCount() const { return FProgramCount; }
    int AudioStreamCount() const { return FAudioStreamCount; }
    int VideoStreamCount() const { return FVideoStreamCount; }
    int SubtitleStreamCount() const { return FSubtitleStreamCount; }
    int FirstAudioStream() const { return FFirstAudioStream; }
    int FirstVideoStream() const { return FFirstVideoStream; }
    int FirstSubtitleStream() const { return FFirstSubtitleStream; }
    const std::string& ForcedFormat() const { return FForcedFormat; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }

    // Raises EAVProbeError when a library of the probe's set is not loaded:
    // what opening a file would raise, without opening one.
    static void CheckLibs();

protected:
    void AnalyseStreams();
    // Logs `text` (ending with a line feed) through the library log and keeps
    // it without the line feed as LastErrMsg.
    void Fail(int avLevel, const std::string& text);
    // The stream `streamIndex` of `type`, or null after Fail.
    AVStream* StreamOfKind(int streamIndex, AVMediaType type);

    AVFormatContext* FContext = nullptr;
    bool FOwnsContext = false;
    std::string FLastErrMsg;
    std::string FForcedFormat;

private:
    int FStreamCount = -1;
    int FProgramCount = -1;
    int FAudioStreamCount = -1;
    int FVideoStreamCount = -1;
    int FSubtitleStreamCount = -1;
    int FFirstAudioStream = -1;
    int FFirstVideoStream = -1;
    int FFirstSubtitleStream = -1;
};
