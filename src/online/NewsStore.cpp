/*
 * Ties positive integer IDs to the sections and XML files of one folder, and reduces text and
 * dates to the integers used there.
 */
#include "online/NewsStore.h"

#include "util/FileUtils.h"
#include "util/IniFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>

TNewsStore::TNewsStore(std::string folder)
    : FFolder(TFileUtils::IncludeTrailingPathDelimiter(folder))
{
    TFileUtils::ForceDirectories(FFolder);
}

std::string TNewsStore::ItemFileName(int64_t id) const
{
    return FFolder + std::to_string(id) + ".xml";
}

void TNewsStore::Remove(int64_t id) const
{
    TIniFile(IniFileName()).EraseSection(std::to_string(id));
    std::remove(ItemFileName(id).c_str());
}

bool TNewsStore::TryParseID(std::string_view text, int64_t& id)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to parse: "42" gives 42, while "42x", "-3", "0" and "" fail and leave
    // `id` untouched.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return false;
    id = value;
    return true;
}

int64_t TNewsStore::DayOf(TDateTime date)
{
    // NaN, infinities and huge values stop here, since casting them to int64_t would be undefined;
    // 45000.75 passes and becomes 45000.
    if (!std::isfinite(date) || std::fabs(date) > 1e9)
        return static_cast<int64_t>(TDBUtils::NullDate);
    return static_cast<int64_t>(std::trunc(date));
}
