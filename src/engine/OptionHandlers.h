#pragma once

// The engine's options: the table of every option name the engine knows,
// each with its handler, and the handlers, which read an option's value into
// the task's settings or hand it to the engine (a new output stream, a frame
// hook, a target, a library option). Presets are option text too and are
// applied here. The engine builds one for each piece of option text it is
// given, on the thread that sets the task up; this header is the engine's
// own.

#include "engine/CustomFFmpeg.h"
#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class TOptionHandlers {
public:
    // Changes `settings`, the engine's; the engine's public operations do
    // the rest.
    TOptionHandlers(TCustomFFmpeg& engine, TFFmpegSettings& settings, TEngineLogFunction log);

    // One option per line, "name=value"; only the options of `phase`.
    void ApplyText(const std::string& text, TOptionPhase phase);
    // A name the table does not know goes to the libraries' options.
    // Raises FFmpegException (or EAssertionFailed for codec tags).
    void Set(const std::string& name, const std::string& value);
    void ApplyPreset(const std::string& option, const std::string& preset);

    // The option names the engine itself knows, in table order.
    static TStringList Names();
    // The names of the built-in presets, in table order.
    static TStringList BuiltInPresetNames();

private:
    using THandler = void (*)(TOptionHandlers& options, const std::string& name, const std::string& value);
    struct TEntry {
        const char* Name;
        THandler Handler;
    };
    static const std::vector<TEntry>& Table();
    static TOptionPhase PhaseOf(const std::string& name);

    void Log(TEngineLogLevel level, const std::string& text) const { FLog(level, text); }

    // The handlers that take more than a number (OptionHandlers.cpp,
    // OptionHandlerValues.cpp)
    void SetBitRate(const std::string& name, const std::string& value, AVMediaType type);
    void SetFormat(const std::string& value);
    void SetCodecName(AVMediaType type, const std::string& value);
    void SetDuration(int64_t& target, const std::string& name, const std::string& value);
    void SetDate(const std::string& name, const std::string& value);
    void SetFrameRate(const std::string& value);
    void SetFrameSize(const std::string& value);
    void SetAspectRatio(const std::string& value);
    void SetPixelFormat(const std::string& value);
    void SetSampleFormat(const std::string& value);
    void SetCrop(int& band, bool vertical, const std::string& value);
    void SetQuantMatrix(std::vector<uint16_t>& matrix, const std::string& value);
    void AddBitstreamFilter(TBitstreamFilterChain& chain, const std::string& value);
    void AddStreamMap(const std::string& value);
    void AddMetaDataMap(const std::string& value);
    void SetTimestampScale(const std::string& value);
    void AddMetadata(const std::string& value);
    void SetTargetOption(const std::string& value);
    void SetVStats();
    void AddVHook(const std::string& value);
    void SetQScale(const std::string& value);
    void SetPass(const std::string& value);

    // Presets (OptionPresets.cpp)
    std::string FindPresetText(const std::string& option, const std::string& preset, std::string& usedName) const;
    void ApplyPresetLine(const std::string& presetName, const std::string& line);

    TCustomFFmpeg& FEngine;
    TFFmpegSettings& FSettings;
    TEngineLogFunction FLog;
};
