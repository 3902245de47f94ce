/*
 * Fills a combo box with profile pointers and reads the selected one back. The items don't own
 * their profiles, so the box must be refilled after a profile is deleted, before ComboProfile's
 * result is used again.
 */
#include "gui/profiles/ProfileComboBox.h"

#include "profiles/ProfileCombo.h"
#include "profiles/ProfileList.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

namespace TOvxUtils {

void FillProfileCombo(QComboBox* combo, const TProfileList& profiles, const std::string& selectText)
{
    const TProfileCombo::TContent content = TProfileCombo::Build(profiles, selectText);
    const QSignalBlocker blocker(combo);
    combo->setUpdatesEnabled(false);
    combo->clear();
    // Stored as void*, the type ComboProfile asks for; the two must change together.
    for (const TProfileCombo::TItem& item : content.Items)
        combo->addItem(QString::fromStdString(item.Text), QVariant::fromValue(static_cast<void*>(item.Profile)));
    combo->setCurrentIndex(content.ItemIndex);
    // The whole list shows without scrolling.
    combo->setMaxVisibleItems(std::max(1, combo->count()));
    combo->setUpdatesEnabled(true);
}

TProfile* ComboProfile(const QComboBox* combo)
{
    if (combo->currentIndex() < 0)
        return nullptr;
    return static_cast<TProfile*>(combo->currentData().value<void*>());
}

}  // namespace TOvxUtils
