/*
 * Declares a shared, stateless source of messages whose named getters are shorthands for Get with
 * a fixed key.
 */
#pragma once

#include "i18n/MessageCatalogue.h"

#include <string>

// Messages of the class library, section "lxStrings" of the language file.
class TlxRSStore {
public:
    static const TlxRSStore& Instance();
    static const TMessageTable& Messages();

    std::string GetSoftUpdatesInfoFailure() const;
    std::string NoNewSoftVersion() const;
    std::string DatePopupClear() const;
    std::string DatePopupNow() const;
    std::string DatePopupOK() const;
    std::string DatePopupToday() const;
    std::string DateError() const;

    // Throws std::invalid_argument when Messages() has no row for the key.
    std::string Get(std::string_view key) const;

private:
    TlxRSStore() = default;
};
