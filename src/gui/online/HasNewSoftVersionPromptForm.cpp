/*
 * Announces a newer program version in one window that is reused while it is open. ShowPrompt()
 * refills the open window or makes a new one, and SetInfo() puts the version, date, notes and
 * addresses into the widgets. Widgets are placed by hand in ApplyFontsAndLayout(), which has to
 * run after a change of text, font or language because it measures the labels as they are. The
 * links open the addresses kept in FInfo, not the text of the fields below them.
 */
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/OnlineText.h"

#include "gui/common/UIUtils.h"
#include "gui/common/lxLinkLabel.h"
#include "i18n/lxMultiLang.h"
#include "util/ShellUtils.h"
#include "util/VersionInfo.h"
#include "util/lxUtils.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// Goes back to null by itself when the window is destroyed, so that the next ShowPrompt() makes a
// new one.
QPointer<THasNewSoftVersionPromptForm> openPrompt;

// The window is laid out at the designed positions below; a row moves down
// (and the rows after it with it) only when a font or a translation makes
// the row above it taller than designed.
constexpr int Left = 12;
constexpr int ClientWidth = 434;
constexpr int ClientHeight = 315;
constexpr int RightMargin = ClientWidth - Left - 409;  // the fields are 409 wide
constexpr int ButtonWidth = 81;
constexpr int ButtonRightMargin = ClientWidth - 340 - ButtonWidth;
constexpr int NoticeGap = 340 - Left - 307;  // the tip is 307 wide
constexpr int RowGap = 2;

// Rows must be asked for from top to bottom. FShift never shrinks, as a top is at least the
// designed one plus the shift so far. A title ending at 40 puts the row designed at 36 on 42, so
// the shift is 6 and the row designed at 60 starts at 66 or lower.
class TRowPlacer {
public:
    // The top of a row designed at `designedTop`, below everything placed.
    int Top(int designedTop)
    {
        const int top = std::max(designedTop + FShift, FBottom + RowGap);
        FShift = top - designedTop;
        return top;
    }
    // QRect's bottom() is the last row inside the widget, so one more gives the first free one.
    // The maximum keeps the lower end of two widgets side by side.
    void Placed(const QWidget* widget) { FBottom = std::max(FBottom, widget->geometry().bottom() + 1); }
    int Shift() const { return FShift; }
    int Bottom() const { return FBottom; }

private:
    int FShift = 0;
    int FBottom = 0;
};

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* NewAddressField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    // Looks like the window, not like an input field.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    return edit;
}

// Turns "&Release notes:" into "Release notes"; the label keeps its own text, as text() returns a
// copy.
QString CaptionWithoutAccessKey(const QLabel* label)
{
    return label->text().remove('&').remove(':').trimmed();
}

}  // namespace

THasNewSoftVersionPromptForm::THasNewSoftVersionPromptForm(QWidget* owner)
    : TlxAppWindowBaseForm(owner)
{
    setObjectName("HasNewSoftVersionPromptForm");
    setWindowTitle(QStringLiteral("New Version Available"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    lblTitle = NewLabel(this, "lblTitle", QStringLiteral("New version available!"));
    lblLatestVersionNoTitle = NewLabel(this, "lblLatestVersionNoTitle", QStringLiteral("Latest version number:"));
    lblLatestVersionNo = NewLabel(this, "lblLatestVersionNo");
    lblReleaseDateTitle = NewLabel(this, "lblReleaseDateTitle", QStringLiteral("Release date:"));
    lblReleaseDate = NewLabel(this, "lblReleaseDate");
    lblCurrentVersionNoTitle = NewLabel(this, "lblCurrentVersionNoTitle", QStringLiteral("The current version number:"));
    lblCurrentVersionNo = NewLabel(this, "lblCurrentVersionNo");
    lblReleaseNotesTitle = NewLabel(this, "lblReleaseNotesTitle", QStringLiteral("&Release notes:"));
    mmReleaseNotes = new QPlainTextEdit(this);
    mmReleaseNotes->setObjectName("mmReleaseNotes");
    TOnlineText::SetUpBox(mmReleaseNotes);
    mmReleaseNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblReleaseNotesTitle->setBuddy(mmReleaseNotes);

    lblDownloadSoft = new TlxLinkLabel(this);
    lblDownloadSoft->setObjectName("lblDownloadSoft");
    lblDownloadSoft->SetUnderlineWhenHot(false);
    lblDownloadSoft->setText(QStringLiteral("Click here to download the latest version..."));
    edtDownloadSoftURL = NewAddressField(this, "edtDownloadSoftURL");
    lblBrowseNews = new TlxLinkLabel(this);
    lblBrowseNews->setObjectName("lblBrowseNews");
    lblBrowseNews->SetUnderlineWhenHot(false);
    lblBrowseNews->setText(QStringLiteral("Click here to get more information about software update..."));
    edtBrowseNewsURL = NewAddressField(this, "edtBrowseNewsURL");

    lblNotice = NewLabel(this, "lblNotice",
                         QStringLiteral("Tip: After you download the installation package of the latest version, please first exit "
                            "the program, and then run the installation to update/upgrade this software."));
    lblNotice->setWordWrap(true);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName("btnClose");

    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // FInfo is empty until the first SetInfo(), hence the test before its address is read.
    connect(lblDownloadSoft, &TlxLinkLabel::Clicked, this, [this] {
        if (FInfo)
            OpenAddress(FInfo->FileURL());
    });
    connect(lblBrowseNews, &TlxLinkLabel::Clicked, this, [this] {
        if (FInfo)
            OpenAddress(FInfo->NewsURL());
    });

    FormCreated();
    // Labels are measured by their text, so the version has to be set before the layout.
    lblCurrentVersionNo->setText(QString::fromStdString(TlxVersionInfo().VersionText()));
    ApplyFontsAndLayout();
}

void THasNewSoftVersionPromptForm::ShowPrompt(const ILatestSoftVerInfo& info, QWidget* owner)
{
    if (openPrompt) {
        TUIUtils::ShowOrRestore(openPrompt);
        TUIUtils::BringFormChainToFront(openPrompt);
        openPrompt->SetInfo(info);
        return;
    }
    openPrompt = new THasNewSoftVersionPromptForm(TUIUtils::OwnerOrDefault(owner, true));
    openPrompt->SetInfo(info);
    openPrompt->show();
}

THasNewSoftVersionPromptForm* THasNewSoftVersionPromptForm::Current()
{
    return openPrompt;
}

void THasNewSoftVersionPromptForm::SetInfo(const ILatestSoftVerInfo& info)
{
    if (!info || info == FInfo)
        return;
    FInfo = info;
    lblLatestVersionNo->setText(QString::fromStdString(
        TlxUtils::VersionText(static_cast<unsigned>(info->MajorVer()), static_cast<unsigned>(info->MinorVer()),
                              static_cast<unsigned>(info->BuildVer()), static_cast<unsigned>(info->ReleaseVer()))));
    const bool hasDate = !TDBUtils::IsNullDate(info->ReleaseDate());
    lblReleaseDateTitle->setVisible(hasDate);
    lblReleaseDate->setVisible(hasDate);
    if (hasDate) {
        // Day 0 is 30 December 1899, and the cast drops the time of day: 45000.75 becomes 15 March
        // 2023.
        const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(info->ReleaseDate()));
        lblReleaseDate->setText(QLocale::system().toString(date, QLocale::ShortFormat));
    }
    mmReleaseNotes->setPlainText(TOnlineText::Shown(info->ReleaseNotes()));
    edtDownloadSoftURL->setText(QString::fromStdString(info->FileURL()));
    // Shows the start of an address too long for the field; the cursor would otherwise stay at its
    // end.
    edtDownloadSoftURL->setCursorPosition(0);
    edtBrowseNewsURL->setText(QString::fromStdString(info->NewsURL()));
    edtBrowseNewsURL->setCursorPosition(0);
    ApplyFontsAndLayout();
}

void THasNewSoftVersionPromptForm::LanguageChanged()
{
    ApplyFontsAndLayout();
}

void THasNewSoftVersionPromptForm::OpenAddress(const std::string& url) const
{
    if (TShellUtils::IsSafeRemoteAddress(url))
        TShellUtils::ShellOpen(url);
}

void THasNewSoftVersionPromptForm::ApplyFontsAndLayout()
{
    QFont titleFont = font();
    titleFont.setPointSize(TlxMultiLang::Instance().LargerFontSize());
    lblTitle->setFont(titleFont);
    QPalette red = lblTitle->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblTitle->setPalette(red);
    for (TlxLinkLabel* link : {lblDownloadSoft, lblBrowseNews}) {
        link->setFont(font());
        link->SetHot(false);
    }
    // The placing below uses each label's own width and height, so these must be up to date first.
    // The wrapped tip is left out: its height depends on the width it is given.
    for (QLabel* label : {lblTitle, lblLatestVersionNoTitle, lblLatestVersionNo, lblReleaseDateTitle, lblReleaseDate,
                          lblCurrentVersionNoTitle, lblCurrentVersionNo, lblReleaseNotesTitle,
                          static_cast<QLabel*>(lblDownloadSoft), static_cast<QLabel*>(lblBrowseNews)})
        label->adjustSize();

    // Starts at zero on each run, so that the shifts of an earlier layout do not add up.
    TRowPlacer rows;
    int right = 0;
    const auto place = [&](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(x, y, width, height);
        rows.Placed(widget);
        right = std::max(right, x + width);
    };
    const auto placeLabel = [&](QLabel* label, int x, int y) { place(label, x, y, label->width(), label->height()); };
    // QRect's right() is the last column inside the title, so the value starts 4 pixels after it.
    // The title must be placed first.
    const auto placeAfter = [&](QLabel* value, const QLabel* title, int y) {
        placeLabel(value, title->geometry().right() + 1 + 4, y);
    };

    placeLabel(lblTitle, Left, rows.Top(8));

    int y = rows.Top(36);
    placeLabel(lblLatestVersionNoTitle, Left, y);
    placeAfter(lblLatestVersionNo, lblLatestVersionNoTitle, y);
    // isVisibleTo() asks whether the row would show with the window; isVisible() would say no as
    // long as the window itself is not shown.
    if (lblReleaseDateTitle->isVisibleTo(this)) {
        // The date starts at (434 - 24) / 2 = 205, or 8 pixels after a version number that reaches
        // further.
        const int x = std::max((ClientWidth - 2 * Left) / 2, lblLatestVersionNo->geometry().right() + 1 + 8);
        placeLabel(lblReleaseDateTitle, x, y);
        placeAfter(lblReleaseDate, lblReleaseDateTitle, y);
    }
    y = rows.Top(60);
    placeLabel(lblCurrentVersionNoTitle, Left, y);
    placeAfter(lblCurrentVersionNo, lblCurrentVersionNoTitle, y);
    placeLabel(lblReleaseNotesTitle, Left, rows.Top(80));
    // The links are placed further down, but their widths are needed now, as the width of the
    // notes and fields depends on them.
    for (const QLabel* link : {static_cast<QLabel*>(lblDownloadSoft), static_cast<QLabel*>(lblBrowseNews)})
        right = std::max(right, Left + link->width());

    // A row wider than designed widens the window; the fields and the button
    // follow its right edge.
    const int width = std::max(ClientWidth, right + Left);
    // At the designed 434 these give 409 and 340. A label reaching to 450 makes the window 462
    // wide, the fields 437 wide and the button's left edge 368.
    const int fieldWidth = width - Left - RightMargin;
    const int buttonLeft = width - ButtonRightMargin - ButtonWidth;
    place(mmReleaseNotes, Left, rows.Top(96), fieldWidth, 93);

    const int fieldHeight = fontMetrics().height() + 4;
    // With no shift so far and a link 16 pixels high, the field designed at 212 goes to 196 + 16 +
    // 2 = 214, and the rows below it move down by at least 2.
    placeLabel(lblDownloadSoft, Left, rows.Top(196));
    place(edtDownloadSoftURL, Left, rows.Top(212), fieldWidth, fieldHeight);
    placeLabel(lblBrowseNews, Left, rows.Top(232));
    place(edtBrowseNewsURL, Left, rows.Top(248), fieldWidth, fieldHeight);

    // The tip sits beside the button, centred on it; a long tip pushes both
    // down.
    const int noticeWidth = buttonLeft - NoticeGap - Left;
    const int noticeHeight = lblNotice->heightForWidth(noticeWidth);
    const int buttonHeight = 25;
    // With no shift, a tip 65 high would start at 276 + 12 - 32 = 256. If the rows above end at
    // 268, it starts at 270 instead, and the button moves to 270 + 32 - 12 = 290 to stay centred
    // on it.
    int buttonTop = 276 + rows.Shift();
    int noticeTop = buttonTop + buttonHeight / 2 - noticeHeight / 2;
    if (noticeTop < rows.Bottom() + RowGap) {
        noticeTop = rows.Bottom() + RowGap;
        buttonTop = noticeTop + noticeHeight / 2 - buttonHeight / 2;
    }
    // Taken before the tip is placed: Bottom() then counts the tip as well, which would push the
    // button below it instead of beside it.
    const int bottomBefore = rows.Bottom();
    place(lblNotice, Left, noticeTop, noticeWidth, noticeHeight);
    place(btnClose, buttonLeft, std::max(buttonTop, bottomBefore + RowGap), ButtonWidth, buttonHeight);

    // Unshifted, the button ends at 276 + 25 = 301, and 14 more make the designed 315.
    setFixedSize(width, std::max(ClientHeight + rows.Shift(), rows.Bottom() + 14));

    // Screen readers read a value as it shows, described by its caption,
    // and name the fields after their captions.
    lblLatestVersionNo->setAccessibleDescription(CaptionWithoutAccessKey(lblLatestVersionNoTitle));
    lblReleaseDate->setAccessibleDescription(CaptionWithoutAccessKey(lblReleaseDateTitle));
    lblCurrentVersionNo->setAccessibleDescription(CaptionWithoutAccessKey(lblCurrentVersionNoTitle));
    mmReleaseNotes->setAccessibleName(CaptionWithoutAccessKey(lblReleaseNotesTitle));
    edtDownloadSoftURL->setAccessibleName(lblDownloadSoft->text());
    edtBrowseNewsURL->setAccessibleName(lblBrowseNews->text());
}
