#pragma once

#include "serializer/PublishedObject.h"
#include "util/DBUtils.h"

#include <cstdint>
#include <string>

enum class TlxNewsKind { nkGeneralNews, nkProductUpgrade, nkSalesPromotion };

// The running program as the news center sees it.
struct TNewsProgram {
    std::string Name;              // the program file's name without folder and extension
    bool HasVersionInfo = true;
    int MajorVer = 0;
    int MinorVer = 0;
    int BuildVer = 0;
    bool IsFreeProduct = false;
    std::string ReferenceURL;      // items must link into this address's web folder
};

// One news item as the maker publishes it: an XML file whose root element
// carries the published properties below as attributes (read with the XML
// serializer; the element's name does not matter). Dates are day counts.
class TlxNewsEntry : public TPublishedObject {
public:
    // A new item has the defaults of an item made on `today`: the ID
    // yyyymmdd01 and that publication date; start and end unset.
    explicit TlxNewsEntry(TDateTime today = TDBUtils::Now());

    std::string ClassName() const override { return "TlxNewsEntry"; }
    const TPublishedPropList& PublishedProps() const override;

    TlxNewsKind NewsKind = TlxNewsKind::nkGeneralNews;
    // Comma-separated program names, each followed by one marker character:
    // "1" keeps the item for that program, anything else hides it.
    std::string ExcludeProducts;
    bool ExcludeAllFreeProducts = false;
    bool ExcludeAllTollProducts = false;
    int32_t ID = 0;
    TDateTime PublishDate = 0;
    TDateTime StartDate = TDBUtils::NullDate;
    TDateTime EndDate = TDBUtils::NullDate;
    std::string Title;
    std::string Content;
    std::string URLTitle;
    std::string URL;
    // Comma-separated program names the item is about; empty: every program.
    std::string RelatedProducts;
    std::string OriginalPrice;
    // "major.minor": the highest program version the item is meant for.
    std::string MaxAppVer;

    bool IsSalesPromotion() const { return NewsKind == TlxNewsKind::nkSalesPromotion; }
    bool IsRelatedToThisProgram(const std::string& programName) const;

    // Whether this program should show the item on `today`.
    bool ShouldShow(const TNewsProgram& program, TDateTime today) const;

    // Removes the item from the news folder (its section of "News.ini" and
    // its file), so that it is shown only once.
    void Discard() const;
};
