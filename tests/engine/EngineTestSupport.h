#pragma once

#include "engine/CustomFFmpeg.h"
#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The engine with its log lines and its inputs' frame rates in reach.
class TTestEngine : public TCustomFFmpeg {
public:

    std::vector<std::pair<TEngineLogLevel, std::string>> Lines;
    std::vector<AVRational> InputRates;

    bool Logged(TEngineLogLevel level, const std::string& text) const
    {
        for (const auto& line : Lines)
            if (line.first == level && line.second == text)
                return true;
        return false;
    }

    // The text of what SetOption/ApplyOptionText raised, empty when nothing.
    std::string ErrorOf(const std::string& text, TOptionPhase phase = opGeneral)
    {
        try {
            ApplyOptionText(text, phase);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

protected:
    void Log(TEngineLogLevel level, const std::string& text) override { Lines.emplace_back(level, text); }
    std::vector<AVRational> InputVideoFrameRates() const override { return InputRates; }
};

// Input options, input, output options, output, run; the error text of the
// first step that failed, empty on success, and its cause in `cause` when
// given. The engine's media resources are freed afterwards.
inline std::string RunConversion(TTestEngine& engine, const std::string& input, const std::string& output,
                                 const std::string& outputOptions, const std::string& inputOptions = "",
                                 TFailureCause* cause = nullptr)
{
    std::string error;
    TFailureCause failure = TFailureCause::None;
    try {
        engine.ApplyOptionText(inputOptions, opGeneral);
        if (!engine.OpenInputFile(input)) {
            error = engine.LastErrMsg();
            failure = engine.LastErrCause();
        } else {
            engine.ApplyOptionText(outputOptions, opGeneral);
            if (engine.OpenOutputFile(output) < 0) {
                error = engine.LastErrMsg();
                failure = engine.LastErrCause();
            } else {
                engine.ApplyOptionText(outputOptions, opNewStreams);
                engine.Transcode();
            }
        }
    } catch (const FFmpegException& e) {
        error = e.what();
        failure = e.Cause();
    } catch (const std::exception& e) {
        error = e.what();
        failure = TFailureCause::Other;
    }
    if (cause)
        *cause = failure;
    engine.FreeMediaResources();
    return error;
}

// The engine's media libraries, from the system; loaded once per test program.
inline void LoadEngineLibraries()
{
    static const bool loaded = FFLoader().LoadLibs(EngineLibraries);
    ASSERT_TRUE(loaded) << FFLoader().LastErrMsg();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadEngineLibraries();
        Engine.Reset();
    }
    TTestEngine Engine;
};

// A library option's value as text (searching private classes too).
inline std::string OptionText(void* object, const char* name)
{
    uint8_t* value = nullptr;
    if (AVUtilLib.av_opt_get(object, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
        return "<none>";
    std::string text(reinterpret_cast<char*>(value));
    AVUtilLib.av_free(value);
    return text;
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
