// Shows the announcement of a new version and a news window with sample
// content, for looking at them (and taking screenshots) on a real display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_show_online_windows German.lng
//
// Use a HOME of its own: the language choice is stored there.
#include "gui/i18n/lxFormTranslator.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/NewsForm.h"
#include "i18n/lxMultiLang.h"
#include "online/NewsEntry.h"
#include "util/lxUtils.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    TlxMultiLang::Instance().SetLanguage(argc > 1 ? argv[1] : "English.lng");
    QApplication app(argc, argv);
    TlxFormTranslator::Install();

    THasNewSoftVersionPromptForm::ShowPrompt(std::make_shared<const TLatestSoftVerInfo>(
        "MajorVer=2\nMinorVer=1\nReleaseVer=0\nBuildVer=15\nReleaseDate=20240301\n"
        "FileURL=https://example.org/convoy/download/convoy-2.1-setup.tar.gz\n"
        "NewsURL=https://example.org/convoy/whatsnew.html\n\n"
        "- Conversions of long videos start sooner.\n- New profiles for phones and tablets.\n"
        "- The preview follows the selected file at once.\n- Fixes in the German translation.\n"
        "- Output folders on removable drives are remembered.\n"));
    auto entry = std::make_shared<TlxNewsEntry>();
    entry->Title = "Convoy 2.1 is out";
    entry->Content = "Convoy 2.1 converts long videos faster and brings new profiles for phones and tablets.\r\n\r\n"
                     "The preview now follows the selected file at once, and output folders on removable drives are "
                     "remembered between runs.";
    entry->URLTitle = "Read what is new in Convoy 2.1";
    entry->URL = "https://example.org/convoy/whatsnew.html";
    TNewsForm::ShowNews(entry);

    THasNewSoftVersionPromptForm::Current()->move(20, 20);
    TNewsForm::Current()->move(520, 20);
    if (argc > 2)
        QTimer::singleShot(std::atoi(argv[2]), &app, &QApplication::quit);
    return QApplication::exec();
}
