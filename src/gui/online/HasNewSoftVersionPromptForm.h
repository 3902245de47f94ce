#pragma once

#include "gui/common/lxBaseForm.h"
#include "i18n/LanguageListener.h"
#include "online/LatestSoftVerInfo.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TlxLinkLabel;

// The announcement of a newer version: version numbers, release date and
// notes, and links to the download and to more information. At most one is
// open; it has its own taskbar button and is not modal.
class THasNewSoftVersionPromptForm final : public TlxAppWindowBaseForm, public ILanguageListener {
    Q_OBJECT
public:
    // Shows `info` in the open window (restored and brought to the front) or
    // in a new one owned by `owner` (the main window when none). GUI thread.
    static void ShowPrompt(const ILatestSoftVerInfo& info, QWidget* owner = nullptr);
    // The open window, nullptr when none is.
    static THasNewSoftVersionPromptForm* Current();

    const ILatestSoftVerInfo& Info() const { return FInfo; }

    void LanguageChanged() override;

private:
    explicit THasNewSoftVersionPromptForm(QWidget* owner);

    void SetInfo(const ILatestSoftVerInfo& info);
    void ApplyFontsAndLayout();
    void OpenAddress(const std::string& url) const;

    QLabel* lblTitle;
    QLabel* lblLatestVersionNoTitle;
    QLabel* lblLatestVersionNo;
    QLabel* lblReleaseDateTitle;
    QLabel* lblReleaseDate;
    QLabel* lblCurrentVersionNoTitle;
    QLabel* lblCurrentVersionNo;
    QLabel* lblReleaseNotesTitle;
    QPlainTextEdit* mmReleaseNotes;
    TlxLinkLabel* lblDownloadSoft;
    QLineEdit* edtDownloadSoftURL;
    TlxLinkLabel* lblBrowseNews;
    QLineEdit* edtBrowseNewsURL;
    QLabel* lblNotice;
    QPushButton* btnClose;

    ILatestSoftVerInfo FInfo;
};
