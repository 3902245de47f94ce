/*
 * Keeps the local news folder in step with the remote index and chooses one stored item to show.
 * FetchRemoteNews puts an item's file in the folder and its days in the ini file; PickNewsToShow
 * later walks those ini sections and opens the files. Both go through ReadItem, and both swallow
 * exceptions, so a failure just means no item. The ini file carries the state from one run to the
 * next.
 */
#include "online/InlineNewsManager.h"

#include "i18n/UTF8IniFile.h"
#include "serializer/XmlSerializer.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/InternetUtils.h"

#include <cmath>

namespace {

constexpr std::string_view General = "General";
constexpr std::string_view LatestRemoteNewsID = "LatestRemoteNewsID";

}  // namespace

TlxInlineNewsManager::TlxInlineNewsManager(TNewsStore store, TDateTime today,
                                           std::chrono::milliseconds fileRetryDelay, const std::atomic<bool>* cancel)
    : FStore(std::move(store))
    , FToday(today)
    , FFileRetryDelay(fileRetryDelay)
    , FCancel(cancel)
{
}

void TlxInlineNewsManager::FetchRemoteNews(const std::string& newsInfoURL) const
{
    try {
        const TUTF8IniFile index = TUTF8IniFile::FromText(
            TInternetUtils::GetURLText(newsInfoURL, {}, {MaxIndexBytes, FCancel}));
        // The file name is made from this number only, never from the
        // server's text.
        const int latest = index.ReadInteger(General, "LatestNewsID", -1);
        TIniFile ini(FStore.IniFileName());
        // A missing number reads as -1 on either side. With 12 recorded, an index naming 12 or 11
        // stops here and 13 goes on.
        if (latest <= 0 || latest <= ini.ReadInteger(General, LatestRemoteNewsID, -1))
            return;
        const std::string file = FStore.ItemFileName(latest);
        // A file already in the folder is not downloaded again; its number is only recorded as
        // handled below.
        if (!TFileUtils::FileExists(file)) {
            const std::string url = index.ReadString(General, "LatestNewsURL", "");
            if (!TInternetUtils::IsWebAddress(url))
                return;
            TInternetUtils::DownloadToFile(url, file, {}, {MaxItemBytes, FCancel});
            const std::shared_ptr<TlxNewsEntry> entry = ReadItem(latest);
            const std::string section = std::to_string(latest);
            // The days are copied into the ini file so that PickNewsToShow can skip an item that
            // has not begun without opening its file.
            ini.WriteInteger(section, "StartDate", TNewsStore::DayOf(entry->StartDate));
            ini.WriteInteger(section, "EndDate", TNewsStore::DayOf(entry->EndDate));
        }
        // Written last: a download or read that raises skips this line, so the next run tries the
        // same item again.
        ini.WriteInteger(General, LatestRemoteNewsID, latest);
    } catch (...) {
        // No network, no index, a broken item: nothing to fetch this time.
    }
}

std::shared_ptr<TlxNewsEntry> TlxInlineNewsManager::PickNewsToShow(const TNewsProgram& program) const
{
    try {
        const TIniFile ini(FStore.IniFileName());
        const auto day = static_cast<int64_t>(std::floor(FToday));
        const auto unset = static_cast<int64_t>(TDBUtils::NullDate);
        for (const std::string& section : ini.ReadSections()) {
            const int64_t start = ini.ReadInt64(section, "StartDate", unset);
            const int64_t end = ini.ReadInt64(section, "EndDate", unset);
            int64_t id = 0;
            // Skips sections without both days, such as "General", and items still to come; these
            // are left in place, unlike items that have ended.
            if (start == unset || end == unset || start > day || !TNewsStore::TryParseID(section, id))
                continue;
            std::shared_ptr<TlxNewsEntry> entry = ReadItem(id);
            // On day 45000 an item with end day 45000 can still be shown, while one with end day
            // 44999 goes on to removal.
            if (day <= end && entry->ID == id && entry->ShouldShow(program, FToday))
                return entry;
            FStore.Remove(entry->ID);
            // An item that names another ID than its own section and file
            // would otherwise stay forever.
            if (entry->ID != id)
                FStore.Remove(id);
        }
    } catch (...) {
        // An item file that cannot be opened ends the search.
    }
    return nullptr;
}

std::shared_ptr<TlxNewsEntry> TlxInlineNewsManager::ReadItem(int64_t id) const
{
    // The entry starts with an ID made from the date, so a file that breaks before its ID is read
    // normally fails the comparison with its section's number.
    auto entry = std::make_shared<TlxNewsEntry>(FToday);
    // Opened outside the try block on purpose: a failure here must reach the caller, which ends
    // its work, while a fault in the content is tolerated below.
    const auto stream = TFileUtils::OpenFileStream(FStore.ItemFileName(id), TFileUtils::TFileMode::fmOpenRead,
                                                   FFileRetryDelay);
    try {
        TXmlSerializer::LoadFromStream(*entry, *stream);
    } catch (...) {
        // What was read before the fault stays; the rest keeps its defaults.
    }
    return entry;
}
