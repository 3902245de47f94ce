#pragma once

#include "gui/common/lxBaseForm.h"
#include "i18n/LanguageListener.h"

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class TlxLinkLabel;
class TlxVersionInfo;

// The About dialog: the program's name, version and copyright, its web and
// mail addresses, and who translated the current language.
class TAboutForm : public TlxBaseForm, public ILanguageListener {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* owner);
    ~TAboutForm() override;

    static void Execute(QWidget* owner);

    // The fonts and the layout again, for the new language's texts.
    void LanguageChanged() override;

private:
    void ApplyFonts();
    void ArrangeLabels();
    void lblWebsiteClick();
    void lblEmailClick();

    std::unique_ptr<TlxVersionInfo> FVersionInfo;
    QLabel* lblProductName;
    QLabel* lblProductVersion;
    QLabel* lblCopyright;
    QLabel* lblWebsiteTitle;
    TlxLinkLabel* lblWebsite;
    QLabel* lblEmailTitle;
    TlxLinkLabel* lblEmail;
    QFrame* slLocalization;
    QLabel* lblTranslatorTitle;
    QLabel* lblTranslator;
    QPushButton* btnOk;
};
