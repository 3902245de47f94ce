/*
 * Decides whether a news item suits the running program on a given day, and describes the item's
 * fields for the serializer. An entry is built with defaults for the day, filled from its file
 * through PublishedProps, then put to ShouldShow. That runs a chain of tests, each of which can
 * only reject, and the date window comes last. The helpers for version and name limits treat text
 * they cannot use as no limit, so a malformed limit does not hide an item.
 */
#include "online/NewsEntry.h"

#include "online/NewsCenter.h"
#include "util/InternetUtils.h"
#include "util/IniFile.h"
#include "util/StrUtils.h"

#include <QDate>

#include <cmath>

namespace {

// yyyymmdd01 of a day count.
int32_t DefaultID(TDateTime today)
{
    // Day counts start at 30 December 1899; flooring drops the time of day, also for negative
    // values.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(today)));
    // The year limit keeps the result within 32 bits: the largest is 2146123101.
    if (!date.isValid() || date.year() < 1 || date.year() > 2146)
        return 0;
    // 1 March 2010 becomes 2010030101.
    return static_cast<int32_t>((date.year() * 10000 + date.month() * 100 + date.day()) * 100 + 1);
}

// The item is meant for versions up to "major.minor"; anything else in the
// text sets no bound.
bool AboveMaxAppVer(const std::string& maxAppVer, const TNewsProgram& program)
{
    // Without version information there is nothing to compare, so the limit is not applied.
    if (maxAppVer.empty() || !program.HasVersionInfo)
        return false;
    const TStringList parts = TStrUtils::Split(maxAppVer, ".");
    int64_t major = 0;
    // A limit needs exactly two parts and a positive major: "2" and "2.1.3" set none.
    if (parts.size() != 2 || !TIniFile::TryParseInteger(parts[0], major) || major <= 0)
        return false;
    int64_t minor = 0;
    // An unreadable minor counts as 0, so "2.x" limits like "2.0" and already excludes program
    // 2.1.
    if (!TIniFile::TryParseInteger(parts[1], minor))
        minor = 0;
    // With "2.1" the versions 1.9 and 2.1 pass, while 2.2 and 3.0 are above.
    return program.MajorVer > major || (program.MajorVer == major && program.MinorVer > minor);
}

bool ExcludedByName(const std::string& excludeProducts, const std::string& programName)
{
    for (const std::string& item : TStrUtils::Split(excludeProducts, ",")) {
        // The last character of an item is a flag and not part of the name, so a single character
        // names nothing.
        if (item.size() <= 1)
            continue;
        const std::string name = item.substr(0, item.size() - 1);
        // The program is excluded unless the flag is "1": for a program named "Player", "Player0"
        // excludes it and "Player1" does not.
        if (TStrUtils::SameText(name, programName) && item.back() != '1')
            return true;
    }
    return false;
}

}  // namespace

// These defaults matter when an item file lacks the attribute or breaks off before it. The file's
// own values replace them on loading.
TlxNewsEntry::TlxNewsEntry(TDateTime today)
    : ID(DefaultID(today))
    , PublishDate(std::floor(today))
{
}

// The accessors take the entry as an argument and capture nothing, so one static list, built at
// the first call, serves every entry. A new field needs a line here to be read from item files.
const TPublishedPropList& TlxNewsEntry::PublishedProps() const
{
    using namespace TTypInfoUtils;
    using T = TlxNewsEntry;
    // The order is the order of the attributes in an item file.
    static const TPublishedPropList props = {
        EnumProp<T, TlxNewsKind>("NewsKind", 3, [](const T& e) { return e.NewsKind; },
                                 [](T& e, TlxNewsKind v) { e.NewsKind = v; }),
        StringProp<T>("ExcludeProducts", [](const T& e) { return e.ExcludeProducts; },
                      [](T& e, const std::string& v) { e.ExcludeProducts = v; }),
        BoolProp<T>("ExcludeAllFreeProducts", [](const T& e) { return e.ExcludeAllFreeProducts; },
                    [](T& e, bool v) { e.ExcludeAllFreeProducts = v; }),
        BoolProp<T>("ExcludeAllTollProducts", [](const T& e) { return e.ExcludeAllTollProducts; },
                    [](T& e, bool v) { e.ExcludeAllTollProducts = v; }),
        IntegerProp<T>("ID", [](const T& e) { return e.ID; }, [](T& e, int32_t v) { e.ID = v; }),
        FloatProp<T>("PublishDate", [](const T& e) { return e.PublishDate; },
                     [](T& e, double v) { e.PublishDate = v; }),
        FloatProp<T>("StartDate", [](const T& e) { return e.StartDate; }, [](T& e, double v) { e.StartDate = v; }),
        FloatProp<T>("EndDate", [](const T& e) { return e.EndDate; }, [](T& e, double v) { e.EndDate = v; }),
        StringProp<T>("Title", [](const T& e) { return e.Title; }, [](T& e, const std::string& v) { e.Title = v; }),
        StringProp<T>("Content", [](const T& e) { return e.Content; },
                      [](T& e, const std::string& v) { e.Content = v; }),
        StringProp<T>("URLTitle", [](const T& e) { return e.URLTitle; },
                      [](T& e, const std::string& v) { e.URLTitle = v; }),
        StringProp<T>("URL", [](const T& e) { return e.URL; }, [](T& e, const std::string& v) { e.URL = v; }),
        StringProp<T>("RelatedProducts", [](const T& e) { return e.RelatedProducts; },
                      [](T& e, const std::string& v) { e.RelatedProducts = v; }),
        StringProp<T>("OriginalPrice", [](const T& e) { return e.OriginalPrice; },
                      [](T& e, const std::string& v) { e.OriginalPrice = v; }),
        StringProp<T>("MaxAppVer", [](const T& e) { return e.MaxAppVer; },
                      [](T& e, const std::string& v) { e.MaxAppVer = v; }),
    };
    return props;
}

bool TlxNewsEntry::IsRelatedToThisProgram(const std::string& programName) const
{
    // The added comma lets the last name match like the others: "App," is found in "Tool,App,".
    // The search respects case. An empty list counts as related to every program, so a sales
    // promotion without related products is not shown by ShouldShow.
    return RelatedProducts.empty() || (RelatedProducts + ",").find(programName + ",") != std::string::npos;
}

bool TlxNewsEntry::ShouldShow(const TNewsProgram& program, TDateTime today) const
{
    if (program.IsFreeProduct) {
        if (ExcludeAllFreeProducts)
            return false;
    } else {
        // Only web addresses, and only into the program's own web folder; a
        // program without a reference address shows no news.
        if (program.ReferenceURL.empty() || !TInternetUtils::IsWebAddress(URL)
            || !TStrUtils::SameText(TInternetUtils::URLFolder(URL), TInternetUtils::URLFolder(program.ReferenceURL)))
            return false;
        // A paid program has to pass the address test as well as this flag; neither replaces the
        // other.
        if (ExcludeAllTollProducts)
            return false;
    }
    // Whoever has this program needs no offer for it.
    if (IsSalesPromotion() && IsRelatedToThisProgram(program.Name))
        return false;
    // One matching exclusion is enough, whether by name or by version.
    if (ExcludedByName(ExcludeProducts, program.Name) || AboveMaxAppVer(MaxAppVer, program))
        return false;
    // Both days must be set; an item with an open start or end is not shown.
    if (TDBUtils::IsNullDate(StartDate) || TDBUtils::IsNullDate(EndDate))
        return false;
    const double day = std::floor(today);
    // All three values are floored so that the last day counts in full: with end day 45010 the
    // item still shows at 45010.9 and no longer at 45011.
    return std::floor(StartDate) <= day && day <= std::floor(EndDate);
}

void TlxNewsEntry::Discard() const
{
    // Removes the stored section and file by ID; this object keeps its contents. It goes through
    // the shared center, which is for the GUI thread only and is created here if there is none
    // yet.
    TlxNewsCenter::Instance().RemoveNews(*this);
}
