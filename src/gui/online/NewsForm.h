#pragma once

#include "gui/common/lxBaseForm.h"
#include "i18n/LanguageListener.h"

#include <memory>

class QPlainTextEdit;
class TlxLinkLabel;
class TlxNewsEntry;

// A news item of the maker: its title as the caption, its text, and a link.
// At most one is open; it has its own taskbar button, is not modal and can
// be resized. An item given to the window is removed from the news folder,
// so that it is shown only once.
class TNewsForm final : public TlxAppWindowBaseForm, public ILanguageListener {
    Q_OBJECT
public:
    // Shows `entry` in the open window (restored and brought to the front) or
    // in a new one owned by `owner` (the main window when none). GUI thread.
    static void ShowNews(const std::shared_ptr<TlxNewsEntry>& entry, QWidget* owner = nullptr);
    // The open window, nullptr when none is.
    static TNewsForm* Current();

    const std::shared_ptr<TlxNewsEntry>& Entry() const { return FEntry; }

    void LanguageChanged() override;

private:
    explicit TNewsForm(QWidget* owner);

    void SetEntry(const std::shared_ptr<TlxNewsEntry>& entry);
    void ApplyFonts();
    void ShowCaption();

    QPlainTextEdit* mmContent;
    TlxLinkLabel* lblURL;

    std::shared_ptr<TlxNewsEntry> FEntry;
};
