/*
 * Fills a drop-down's content from the profile library: collects an item per profile, sorts them
 * by text, then picks the selected one. The index refers to the sorted order, so the search must
 * follow the sort. Items point into the library and are valid only while their profiles stay in
 * it.
 */
#include "profiles/ProfileCombo.h"

#include "profiles/ProfileList.h"

#include <QCollator>
#include <QString>

#include <algorithm>

namespace TProfileCombo {

TContent Build(const TProfileList& profiles, const std::string& selectText)
{
    TContent content;
    for (int i = 0; i < profiles.Count(); ++i) {
        TProfile* profile = profiles.Items(i);
        content.Items.push_back({profile->DisplayName(), profile});
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort, because texts differing only in case compare equal and must keep library
    // order.
    std::stable_sort(content.Items.begin(), content.Items.end(), [&](const TItem& a, const TItem& b) {
        return collator.compare(QString::fromStdString(a.Text), QString::fromStdString(b.Text)) < 0;
    });

    if (content.Items.empty())
        return content;
    // Stays at the first item unless the search below finds a match.
    content.ItemIndex = 0;
    if (!selectText.empty()) {
        const auto it = std::find_if(content.Items.begin(), content.Items.end(),
                                     [&](const TItem& item) { return TStrUtils::SameText(item.Text, selectText); });
        if (it != content.Items.end())
            content.ItemIndex = static_cast<int>(it - content.Items.begin());
    }
    return content;
}

}  // namespace TProfileCombo
