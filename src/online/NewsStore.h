#pragma once

#include "util/DBUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

// The news folder: "News.ini" (section "General" with the newest remote item
// handled and the usage record; one section per stored item, named by its ID,
// with the item's first and last day) and one "<ID>.xml" per stored item.
// File names are only ever made from integer IDs, so nothing that arrives
// from the network can name a file outside the folder.
class TNewsStore {
public:
    // `folder` ends with a separator; it is created when missing.
    explicit TNewsStore(std::string folder);

    const std::string& Folder() const { return FFolder; }
    std::string IniFileName() const { return FFolder + "News.ini"; }
    std::string ItemFileName(int64_t id) const;

    // Erases the item's section and deletes its file.
    void Remove(int64_t id) const;

    // A section name or index value that is a positive decimal integer.
    static bool TryParseID(std::string_view text, int64_t& id);
    // A date as the whole day count stored in "News.ini"; a date that is no
    // finite day count reads as unset.
    static int64_t DayOf(TDateTime date);

private:
    std::string FFolder;
};
