/*
 * Moves profiles in and out of a combo box. Each item holds a plain pointer that the box does not
 * own, so refill the box before using it after a profile is deleted.
 */
#include "gui/common/ProfileComboBox.h"

#include "profiles/ProfileCombo.h"

#include <QComboBox>

namespace TOvxUtils {

void FillProfileCombo(QComboBox& combo, const TProfileList& profiles, const std::string& selectText)
{
    const TProfileCombo::TContent content = TProfileCombo::Build(profiles, selectText);
    combo.clear();
    for (const auto& item : content.Items)
        combo.addItem(QString::fromStdString(item.Text), QVariant::fromValue(static_cast<void*>(item.Profile)));
    combo.setCurrentIndex(content.ItemIndex);
}

TProfile* ComboProfile(const QComboBox& combo)
{
    const int index = combo.currentIndex();
    // Read back as void*, the type it was stored as.
    return index < 0 ? nullptr : static_cast<TProfile*>(combo.itemData(index).value<void*>());
}

void SelectProfileItem(QComboBox& combo, const std::string& text)
{
    // findText answers -1 for no match, which clears the selection.
    combo.setCurrentIndex(combo.findText(QString::fromStdString(text), Qt::MatchFixedString));
}

}  // namespace TOvxUtils
