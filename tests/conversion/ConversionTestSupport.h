#pragma once

#include "../app/AppTestFolder.h"
#include "FakeEncoder.h"
#include "MediaFixtures.h"
#include "conversion/ConversionRun.h"
#include "conversion/ToBeConvertedFile.h"
#include "profiles/Profile.h"
#include "util/OSUtils.h"
#include "util/ShellUtils.h"
#include "util/SyncCall.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs `raise` on a thread of its own, as the component does, while this
// (main) thread serves the hand-overs.
inline void OnOtherThread(const std::function<void()>& raise)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        raise();
        done = true;
        TSyncCall::NotifyWaiters();
    });
    TSyncCall::WaitWhileServing([&] { return done.load(); });
    thread.join();
}

// Records what the run asks of the desktop, in one shared order.
struct TDesktopLog {
    std::vector<std::string> Requests;
};

class TRecordingOpener : public IShellOpener {
public:
    explicit TRecordingOpener(TDesktopLog& log) : FLog(log) {}
    bool Open(const std::string& target) override
    {
        FLog.Requests.push_back("open " + target);
        return true;
    }

private:
    TDesktopLog& FLog;
};

class TRecordingPower : public ISystemPower {
public:
    explicit TRecordingPower(TDesktopLog& log) : FLog(log) {}
    bool LogOff() override { return Record("log off"); }
    bool PowerOff() override { return Record("power off"); }
    bool Reboot() override { return Record("reboot"); }

private:
    bool Record(const std::string& what)
    {
        FLog.Requests.push_back(what);
        return true;
    }
    TDesktopLog& FLog;
};

// A settings folder, an input and an output folder of the test's own, the
// test thread as the main thread, and recorders in place of the desktop.
class ConversionTest : public AppTestFolder {
protected:
    void SetUp() override
    {
        AppTestFolder::SetUp();
        TSyncCall::RegisterMainThread(nullptr);
        TShellUtils::SetOpener(std::make_shared<TRecordingOpener>(desktop));
        TOSUtils::SetSystemPower(std::make_shared<TRecordingPower>(desktop));
    }
    void TearDown() override
    {
        TShellUtils::SetOpener(nullptr);
        TOSUtils::SetSystemPower(nullptr);
        TSyncCall::UnregisterMainThread();
        AppTestFolder::TearDown();
    }

    static std::unique_ptr<TProfile> AudioProfile(const std::string& ext = "mp3")
    {
        auto profile = std::make_unique<TProfile>();
        profile->SetName("Audio");
        profile->SetFileExt(ext);
        profile->SetAudioCodec("mp3");
        return profile;
    }
    static std::unique_ptr<TProfile> VideoProfile()
    {
        auto profile = std::make_unique<TProfile>();
        profile->SetName("Video");
        profile->SetSName("DivX");
        profile->SetFileExt("avi");
        profile->SetVideoCodec("mpeg4");
        return profile;
    }

    // A fixture copied into the input folder under another name.
    std::string Source(const std::string& fixture, const std::string& name) const
    {
        return SourceFrom(MediaFixtures::Path(fixture), name);
    }
    std::string SourceFrom(const std::string& file, const std::string& name) const
    {
        const std::string target = in.Path() + name;
        std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    // The run's settings with a plain output record: the profile's extension
    // and whether it has video.
    TConversionSettings Settings(int destFileExistAction = 0) const
    {
        TConversionSettings settings;
        settings.OutputPath = [folder = out.Path()] { return folder; };
        settings.DestFileExistAction = destFileExistAction;
        settings.FillOutputOptions = [](TProfile& profile, TAVProbe&, TOutputOptions& options) {
            options.FileExt = profile.GetFileExt();
            options.DisableVideo = profile.IsAudioOnly();
        };
        return settings;
    }

    std::unique_ptr<TConversionRun> MakeRun(TConversionSettings settings, int barMax = 1000)
    {
        auto encoder = std::make_unique<TFakeEncoder>();
        fake = encoder.get();
        return std::make_unique<TConversionRun>(list, std::move(encoder), std::move(settings), barMax);
    }
    std::unique_ptr<TConversionRun> MakeRun() { return MakeRun(Settings()); }

    TempFolder in;
    TempFolder out;
    TToBeConvertedFileList list;
    TFakeEncoder* fake = nullptr;  // owned by the run
    TDesktopLog desktop;
};
