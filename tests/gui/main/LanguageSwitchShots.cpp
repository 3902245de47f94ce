// Screenshots of a change of language in Options with the main window open,
// for a look at the layout before and after:
//
//   tests/gui/support/run-on-desktop.sh build/tests-bin/convoy_language_switch_shots <folder> English.lng
//
// writes <folder>/switch-<language>-<name>.png (the window) and -screen.png
// (the whole screen): "main" and "options" in the starting language,
// "main-after" and "options-after" in the other one (German from English,
// English from any other), and "main-back" and "options-back" after the way
// back. Not a test.
#include "ScreenshotProgram.h"
#include "gui/main/MainForm.h"
#include "gui/options/OptionsForm.h"
#include "i18n/lxMultiLang.h"
#include "util/StrUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <iostream>

namespace {

void Choose(QWidget& options, const QString& language)
{
    auto* box = options.findChild<QComboBox*>(QStringLiteral("cbLanguage"));
    box->setCurrentIndex(box->findText(language));
    ServeEvents(300);
}

int ShootLanguageSwitch(const TScreenshots& shots)
{
    TMainForm::BackgroundCheckStarter() = [] {};
    const bool english = TStrUtils::SameText(TlxMultiLang::Instance().LanguageFileName(), "English.lng");
    const QString start = english ? QStringLiteral("English") : QString::fromStdString(TlxMultiLang::Instance().LanguageName());
    const QString other = english ? QStringLiteral("Deutsch") : QStringLiteral("English");
    TMainForm form;
    form.show();
    ServeEvents(500);
    bool shot = false;
    QTimer::singleShot(700, [&] {
        auto* options = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget());
        if (!options)
            return;
        shots.Shoot(form, "main");
        shots.Shoot(*options, "options");
        Choose(*options, other);
        shots.Shoot(form, "main-after");
        shots.Shoot(*options, "options-after");
        Choose(*options, start);
        shots.Shoot(form, "main-back");
        shots.Shoot(*options, "options-back");
        shot = true;
        options->accept();
    });
    TOptionsForm::Execute(&form);
    form.close();
    if (!shot)
        std::cerr << "the options dialog did not open\n";
    return shot ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "switch", ShootLanguageSwitch);
}
