#pragma once

#include "online/NewsListener.h"

#include <functional>

// What the windows lend the program's news listener; all GUI thread.
struct TOvxNewsWindows {
    std::function<bool()> CanShowNow;
    std::function<void(const ILatestSoftVerInfo&)> ShowPrompt;
    std::function<void(const std::shared_ptr<TlxNewsEntry>&)> ShowNews;
};

// The program's answers to the news center: a paid program that keeps no
// shown promotions, with the addresses of "Links.ini" and the language's
// "Local.ini" and the update schedule of the settings.
class TOvxNewsListener final : public TlxNewsListener {
public:
    explicit TOvxNewsListener(TOvxNewsWindows windows);

    bool IsFreeProduct() const override { return false; }
    bool KeepShownPromotions() const override { return false; }
    std::string NewsInfoURL() const override;
    std::string LatestVerInfoFileURL() const override;
    // The product's home page, which lies in the program's web folder.
    std::string ReferenceURL() const override;
    bool ShouldCheckForUpdates() const override;

    bool CanShowNow() override;
    void SetNextUpdateCheckDate(TDateTime date) override;
    void ShowNewVersion(const ILatestSoftVerInfo& info) override;
    void ShowNews(const std::shared_ptr<TlxNewsEntry>& entry) override;

private:
    TOvxNewsWindows FWindows;
};
