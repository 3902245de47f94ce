/*
 * Ties the translation manager to the open widgets: Install registers TranslateOpenWindows as the
 * window translator, and that function reloads Qt's texts, then works through a list of top-level
 * windows taken beforehand.
 */
#include "gui/common/LanguageSwitch.h"

#include "gui/common/AccessibleNames.h"
#include "gui/common/QtTranslation.h"
#include "gui/i18n/lxFormTranslator.h"
#include "i18n/LanguageListener.h"
#include "i18n/lxMultiLang.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace TLanguageSwitch {

void Install()
{
    TlxFormTranslator::Install();
    TQtTranslation::Install();
    TlxMultiLang::Instance().SetWindowTranslator(&TranslateOpenWindows);
}

void TranslateOpenWindows()
{
    TQtTranslation::Install();
    // A listener may close windows while it is told.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also returns hidden windows, which are translated too, and popup
        // menus, which are left out.
        if (window->isWindow() && !qobject_cast<QMenu*>(window))
            windows << window;
    }
    for (const QPointer<QWidget>& window : windows) {
        // The pointer is null when a listener told earlier in this loop has deleted the window.
        if (!window)
            continue;
        TlxFormTranslator::TranslateComponents(window, true);
        TAccessibleNames::Apply(window);
        if (auto* listener = dynamic_cast<ILanguageListener*>(window.data()))
            listener->LanguageChanged();
    }
}

}  // namespace TLanguageSwitch
