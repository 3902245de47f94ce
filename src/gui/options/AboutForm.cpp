#include "gui/options/AboutForm.h"

#include "app/AppIdentity.h"
#include "app/Local.h"
#include "gui/common/lxLinkLabel.h"
#include "gui/common/UIUtils.h"
#include "i18n/lxMultiLang.h"
#include "util/ShellUtils.h"
#include "util/VersionInfo.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr int DesignWidth = 275;
constexpr int DesignHeight = 224;
constexpr int Left = 16;
constexpr int TitleGap = 8;      // between a title and its value
constexpr int RightSpare = 12;   // kept free right of the longest line
constexpr int ButtonRight = 20;  // OK's distance from the right edge
// Also the mark by which the constructor sees that this title was not translated.
const QString UntranslatedTranslatorTitle = QStringLiteral("English localization:");

QLabel* MakeLabel(QLabel* label, const char* name, const QString& text)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setText(text);
    // Lets the user select and copy the text with the mouse.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

int Right(const QWidget* control)
{
    return control->x() + control->width();
}

}  // namespace

TAboutForm::TAboutForm(QWidget* owner)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , FVersionInfo(std::make_unique<TlxVersionInfo>())
    , lblProductName(MakeLabel(new QLabel(this), "lblProductName", QStringLiteral("Product Name")))
    , lblProductVersion(MakeLabel(new QLabel(this), "lblProductVersion", QStringLiteral("1.0")))
    , lblCopyright(MakeLabel(new QLabel(this), "lblCopyright", QStringLiteral("Copyright")))
    , lblWebsiteTitle(MakeLabel(new QLabel(this), "lblWebsiteTitle", QStringLiteral("Website:")))
    , lblWebsite(new TlxLinkLabel(this))
    , lblEmailTitle(MakeLabel(new QLabel(this), "lblEmailTitle", QStringLiteral("E-mail:")))
    , lblEmail(new TlxLinkLabel(this))
    , slLocalization(new QFrame(this))
    , lblTranslatorTitle(MakeLabel(new QLabel(this), "lblTranslatorTitle", UntranslatedTranslatorTitle))
    , lblTranslator(MakeLabel(new QLabel(this), "lblTranslator", QStringLiteral("Translator")))
    , btnOk(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    lblWebsite->setObjectName(QStringLiteral("lblWebsite"));
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblWebsiteTitle->setBuddy(lblWebsite);
    lblEmailTitle->setBuddy(lblEmail);
    lblTranslatorTitle->setBuddy(lblTranslator);
    connect(lblWebsite, &TlxLinkLabel::Clicked, this, &TAboutForm::lblWebsiteClick);
    connect(lblEmail, &TlxLinkLabel::Clicked, this, &TAboutForm::lblEmailClick);
    slLocalization->setObjectName(QStringLiteral("slLocalization"));
    slLocalization->setFrameShape(QFrame::HLine);
    slLocalization->setFrameShadow(QFrame::Sunken);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // OK is also the cancel button: Escape closes through reject().
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    FormCreated();

    ApplyFonts();
    // Without version information the labels keep their starting texts.
    if (FVersionInfo->HasVersionInfo) {
        lblProductName->setText(Q(TAppInfo::ProductName()));
        lblProductVersion->setText(Q(FVersionInfo->VersionText()));
        lblCopyright->setText(Q(TAppInfo::CopyrightText()));
        lblWebsite->setText(Q(TLocal::Instance().ProductWebsiteURL()));
        lblEmail->setText(Q(TLocal::Instance().SupportEmail()));
        const TlxMultiLang& language = TlxMultiLang::Instance();
        // A translation that has its own text for this title keeps it; otherwise a language named
        // "Deutsch" gives "Deutsch localization:".
        if (!language.IsEnglishMode() && lblTranslatorTitle->text() == UntranslatedTranslatorTitle)
            lblTranslatorTitle->setText(Q(language.LanguageName()) + QStringLiteral(" localization:"));
        const std::string translator = language.TranslatorName();
        // When no translator is named, the company's name takes that place.
        lblTranslator->setText(Q(translator.empty() ? TAppInfo::CompanyName() : translator));
    }
    ArrangeLabels();
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::Execute(QWidget* owner)
{
    // The dialog lives on the stack: it is built anew for each call and gone when the call
    // returns.
    TAboutForm form(TUIUtils::OwnerOrDefault(owner, false));
    form.ShowModal();
}

void TAboutForm::LanguageChanged()
{
    ApplyFonts();
    ArrangeLabels();
}

void TAboutForm::ApplyFonts()
{
    QFont title = font();
    title.setPointSize(TlxMultiLang::Instance().LargestFontSize());
    lblProductName->setFont(title);
    // The link labels keep the dialog's font and their own colours.
    lblWebsite->setFont(font());
    lblEmail->setFont(font());
}

// Lines from top to bottom, each value 8 pixels right of its title; the
// dialog grows to the right for a long line and downwards for large fonts.
void TAboutForm::ArrangeLabels()
{
    // The links are labels too, so they are sized here as well. The positions below are worked out
    // from these sizes.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    btnOk->adjustSize();
    btnOk->resize(std::max(btnOk->width(), 75), btnOk->height());

    int top = 16;
    lblProductName->move(Left, top);
    const int nameHeight = lblProductName->height();
    // With a name 32 high in 20 points and a version 13 high, the version's top is 16 + 32 - 13 -
    // (32 - 20) / 4 = 32, so it ends 3 pixels above the name's lower edge. ApplyFonts() must have
    // set the name's size in points; for a font sized in pixels pointSize() returns -1.
    lblProductVersion->move(Right(lblProductName) + TitleGap,
                            top + nameHeight - lblProductVersion->height()
                                - (nameHeight - lblProductName->font().pointSize()) / 4);
    top += nameHeight + 8;
    lblCopyright->move(Left, top);
    top += lblCopyright->height() + 14;

    // Both values start in one column after the wider title: widths of 45 and 36 give 16 + 45 + 8
    // = 69.
    const int valueLeft = Left + std::max(lblWebsiteTitle->width(), lblEmailTitle->width()) + TitleGap;
    const auto line = [&](QLabel* title, QLabel* value) {
        // The lower of the two is centred on the other: beside a value 17 high, a title 13 high
        // starts 2 pixels down, and the next line comes 23 further.
        const int height = std::max(title->height(), value->height());
        title->move(Left, top + (height - title->height()) / 2);
        value->move(valueLeft, top + (height - value->height()) / 2);
        top += height + 6;
    };
    line(lblWebsiteTitle, lblWebsite);
    line(lblEmailTitle, lblEmail);
    top += 6;
    // Only the vertical position is final here; the width has to wait until the dialog's own is
    // known.
    slLocalization->move(Left, top);
    top += 2 + 10;
    lblTranslatorTitle->move(Left, top);
    lblTranslator->move(Right(lblTranslatorTitle) + TitleGap, top);
    top += std::max(lblTranslatorTitle->height(), lblTranslator->height());

    // The titles and the product name are left out of the test, as a value stands to the right of
    // each.
    int clientWidth = DesignWidth;
    for (const QWidget* label : {static_cast<QWidget*>(lblProductVersion), static_cast<QWidget*>(lblCopyright),
                                 static_cast<QWidget*>(lblWebsite), static_cast<QWidget*>(lblEmail),
                                 static_cast<QWidget*>(lblTranslator)}) {
        if (Right(label) + RightSpare > clientWidth)
            clientWidth = Right(label) + RightSpare;
    }
    // Keeps 16 pixels above the button and 12 below it: a top of 150 with a button 25 high needs
    // 203, so the designed 224 stays.
    const int clientHeight = std::max(DesignHeight, top + 16 + btnOk->height() + 12);
    setFixedSize(clientWidth, clientHeight);
    slLocalization->setGeometry(Left, slLocalization->y(), clientWidth - Left - RightSpare, 2);
    btnOk->move(clientWidth - btnOk->width() - ButtonRight, clientHeight - btnOk->height() - 12);
}

void TAboutForm::lblWebsiteClick()
{
    // The label's text is itself the address, so it must hold nothing else.
    TShellUtils::ShellOpen(lblWebsite->text().toStdString());
}

void TAboutForm::lblEmailClick()
{
    TShellUtils::SendMail(lblEmail->text().toStdString(), "", "");
}
