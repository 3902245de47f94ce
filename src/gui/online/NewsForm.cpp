/*
 * Shows one news item at a time in a resizable window that is reused while it is open. ShowNews()
 * finds or makes the window and hands the entry to SetEntry(), which discards it unless it is to
 * be kept and then fills in the caption, text and link. FEntry holds on to the item, so that a
 * click can open its address and LanguageChanged() can put its title back.
 */
#include "gui/online/NewsForm.h"
#include "gui/online/OnlineText.h"

#include "gui/common/UIUtils.h"
#include "gui/common/lxLinkLabel.h"
#include "i18n/lxMultiLang.h"
#include "online/NewsCenter.h"
#include "util/ShellUtils.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Null again once the window is destroyed.
QPointer<TNewsForm> openNews;

}  // namespace

TNewsForm::TNewsForm(QWidget* owner)
    : TlxAppWindowBaseForm(owner)
{
    setObjectName("NewsForm");
    setWindowTitle(QStringLiteral("News"));
    setSizeGripEnabled(true);

    mmContent = new QPlainTextEdit(this);
    mmContent->setObjectName("mmContent");
    TOnlineText::SetUpBox(mmContent);
    // Text to read, not to edit: no caret.
    mmContent->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mmContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblURL = new TlxLinkLabel(this);
    lblURL->setObjectName("lblURL");
    lblURL->SetUnderlineWhenHot(false);  // underlined always, by its font
    lblURL->setAlignment(Qt::AlignCenter);
    lblURL->setWordWrap(true);

    // The text grows with the window; the link stays at its foot.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 11, 26);
    layout->setSpacing(15);
    layout->addWidget(mmContent, 1);
    layout->addWidget(lblURL);
    resize(435, 355);

    connect(lblURL, &TlxLinkLabel::Clicked, this, [this] {
        // A click closes the window even when the address is not opened.
        if (FEntry && TShellUtils::IsSafeRemoteAddress(FEntry->URL))
            TShellUtils::ShellOpen(FEntry->URL);
        close();
    });

    FormCreated();
    ApplyFonts();
}

void TNewsForm::ShowNews(const std::shared_ptr<TlxNewsEntry>& entry, QWidget* owner)
{
    if (openNews) {
        TUIUtils::ShowOrRestore(openNews);
        TUIUtils::BringFormChainToFront(openNews);
        openNews->SetEntry(entry);
        return;
    }
    openNews = new TNewsForm(TUIUtils::OwnerOrDefault(owner, true));
    openNews->SetEntry(entry);
    openNews->show();
}

TNewsForm* TNewsForm::Current()
{
    return openNews;
}

void TNewsForm::SetEntry(const std::shared_ptr<TlxNewsEntry>& entry)
{
    if (!entry)
        return;
    FEntry = entry;
    // Shown once only, unless the program keeps the offers for itself.
    const auto& listener = TlxNewsCenter::Instance().Listener();
    // Only a sales promotion related to the running program can be kept, and only by a listener
    // that asks for it; with no listener the entry is discarded. The texts are read after
    // Discard(), so that call must leave them in the object.
    const bool keep = listener && listener->KeepShownPromotions() && entry->IsSalesPromotion()
                      && entry->IsRelatedToThisProgram(TlxNewsCenter::RunningProgram().Name);
    if (!keep)
        entry->Discard();
    ApplyFonts();
    ShowCaption();
    mmContent->setPlainText(TOnlineText::Shown(entry->Content));
    lblURL->setText(QString::fromStdString(entry->URLTitle));
    // Comes after ShowCaption(), as the text box takes the new caption for its name.
    mmContent->setAccessibleName(windowTitle());
}

void TNewsForm::ShowCaption()
{
    if (FEntry && !FEntry->Title.empty())
        setWindowTitle(QString::fromStdString(FEntry->Title));
}

void TNewsForm::LanguageChanged()
{
    // The translation has put the window's own caption back.
    ApplyFonts();
    ShowCaption();
}

void TNewsForm::ApplyFonts()
{
    QFont larger = font();
    larger.setPointSize(TlxMultiLang::Instance().LargerFontSize());
    mmContent->setFont(larger);
    // The text box has its copy of the font by now, so only the link is underlined.
    larger.setUnderline(true);
    lblURL->setFont(larger);
    lblURL->SetHot(false);
}
