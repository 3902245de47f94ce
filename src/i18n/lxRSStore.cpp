/*
 * Serves the class library's messages by key. Each named getter hands its key to Get, which finds
 * the row in the table and asks the translation manager for the text, with the row's English as
 * the fallback. The table is the list of valid keys, so a new getter needs a row of the same
 * spelling.
 */
#include "i18n/lxRSStore.h"

#include "i18n/lxMultiLang.h"

#include <stdexcept>

const TlxRSStore& TlxRSStore::Instance()
{
    static const TlxRSStore instance;
    return instance;
}

const TMessageTable& TlxRSStore::Messages()
{
    static const TMessageTable messages = {
        {"GetSoftUpdatesInfoFailure",
         "Failed to get the latest version information of the software from the web site. Maybe you still "
         "haven't been connected to the Internet, or the relevant web server is temporarily inaccessible."},
        {"NoNewSoftVersion", "The version you are using is already the latest one."},
        {"DatePopupClear", "Clear"},
        {"DatePopupNow", "Now"},
        {"DatePopupOK", "OK"},
        {"DatePopupToday", "Today"},
        {"DateError", "Invalid date"},
    };
    return messages;
}

// The text is looked up anew on each call, so callers that keep the returned string do not follow
// a language change.
std::string TlxRSStore::Get(std::string_view key) const
{
    for (const auto& message : Messages()) {
        // The comparison is exact: "dateError" does not find "DateError" and ends in the
        // exception.
        if (message.Key == key)
            return TlxMultiLang::Instance().GetLibraryString(message.Key, message.English);
    }
    throw std::invalid_argument("Unknown message key: " + std::string(key));
}

std::string TlxRSStore::GetSoftUpdatesInfoFailure() const { return Get("GetSoftUpdatesInfoFailure"); }
std::string TlxRSStore::NoNewSoftVersion() const { return Get("NoNewSoftVersion"); }
std::string TlxRSStore::DatePopupClear() const { return Get("DatePopupClear"); }
std::string TlxRSStore::DatePopupNow() const { return Get("DatePopupNow"); }
std::string TlxRSStore::DatePopupOK() const { return Get("DatePopupOK"); }
std::string TlxRSStore::DatePopupToday() const { return Get("DatePopupToday"); }
std::string TlxRSStore::DateError() const { return Get("DateError"); }
