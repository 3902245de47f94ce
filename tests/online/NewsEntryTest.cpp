/*
 * Checks a news item by itself: the defaults it is built with, the reading of its properties from
 * XML, and the decision whether a given program shows it on a given day. Reading overwrites the
 * defaults one attribute at a time, so whatever the XML lacks or fails to deliver keeps its
 * default. The decision depends only on the item, the program description and the day passed in,
 * which lets the tests use fixed dates.
 */
#include "online/NewsEntry.h"

#include "serializer/XmlSerializer.h"

#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TNewsProgram Convoy(int major = 1, int minor = 0)
{
    TNewsProgram program;
    program.Name = "convoy";
    program.MajorVer = major;
    program.MinorVer = minor;
    program.ReferenceURL = "https://example.org/convoy/index.html";
    return program;
}

// Passes every filter for Convoy() on 15 March 2024. The end date must be set, since an item
// without one is refused.
TlxNewsEntry ShowableItem()
{
    TlxNewsEntry entry(Day(2024, 3, 1));
    entry.URL = "https://example.org/convoy/offer.html";
    entry.StartDate = Day(2024, 3, 1);
    entry.EndDate = Day(2024, 3, 31);
    return entry;
}

}  // namespace

TEST(NewsEntry, DefaultsOfAnItemMadeToday)
{
    const TlxNewsEntry entry(Day(2010, 3, 12) + 0.5);
    // The number is the day as yyyymmdd followed by 01, so 12 March 2010 gives 2010031201. The
    // half day is dropped from the publish date.
    EXPECT_EQ(entry.ID, 2010031201);
    EXPECT_EQ(entry.PublishDate, Day(2010, 3, 12));
    EXPECT_TRUE(TDBUtils::IsNullDate(entry.StartDate));
    EXPECT_TRUE(TDBUtils::IsNullDate(entry.EndDate));
    EXPECT_EQ(entry.NewsKind, TlxNewsKind::nkGeneralNews);
}

TEST(NewsEntry, ReadsItsPublishedPropertiesFromXml)
{
    TlxNewsEntry entry(Day(2024, 1, 1));
    // The order of the attributes is free, and the unknown attribute and the child element are
    // passed over without an error. The CR CR LF inside Content comes back as a single CRLF.
    TXmlSerializer::LoadFromString(
        entry, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<News Title=\"Spring &#38; more\" NewsKind=\"2\" ID=\"7\" StartDate=\"45352\" EndDate=\"45382.5\" "
               "ExcludeAllTollProducts=\"1\" Content=\"Line one\r\r\nLine two\" URL=\"https://example.org/x\" "
               "MaxAppVer=\"1.0\" Unknown=\"ignored\"><Child/></News>\r\n");
    EXPECT_EQ(entry.ID, 7);
    EXPECT_EQ(entry.NewsKind, TlxNewsKind::nkSalesPromotion);
    EXPECT_EQ(entry.Title, "Spring & more");
    EXPECT_EQ(entry.Content, "Line one\r\nLine two");
    EXPECT_EQ(entry.StartDate, 45352);
    EXPECT_EQ(entry.EndDate, 45382.5);
    EXPECT_TRUE(entry.ExcludeAllTollProducts);
    EXPECT_EQ(entry.MaxAppVer, "1.0");

    // A broken attribute ends the read; what came before it stays.
    TlxNewsEntry broken(Day(2024, 1, 1));
    // Attributes are applied in the order of the text: ID and StartDate are set before EndDate
    // fails, and the well-formed Title after it is never reached.
    EXPECT_ANY_THROW(
        TXmlSerializer::LoadFromString(broken, "<N ID=\"5\" StartDate=\"45352\" EndDate=\"soon\" Title=\"lost\"/>"));
    EXPECT_EQ(broken.ID, 5);
    EXPECT_EQ(broken.StartDate, 45352);
    EXPECT_TRUE(TDBUtils::IsNullDate(broken.EndDate));
    EXPECT_EQ(broken.Title, "");
    // The number also names the item's file in the news folder, so text with a path must not get
    // through. The default number made from the date stays.
    TlxNewsEntry withPath(Day(2024, 1, 1));
    EXPECT_ANY_THROW(TXmlSerializer::LoadFromString(withPath, "<N ID=\"../../evil\"/>"));
    EXPECT_EQ(withPath.ID, 2024010101);
}

TEST(NewsEntry, FilterForThisProgram)
{
    const TDateTime today = Day(2024, 3, 15);
    // Most rows change one thing in an item that would be shown, so a refusal can only come from
    // that change. In ExcludeProducts the name followed by 0 shuts this program out while the name
    // followed by 1 does not; case is ignored and empty list entries are skipped. MaxAppVer
    // includes its own version: 1.0 passes, 1.2 and 2.0 do not, and "1.0.3" sets no bound at all.
    const struct {
        const char* why;
        std::function<void(TlxNewsEntry&)> change;
        TNewsProgram program;
        bool shown;
    } cases[] = {
        {"an item for everyone", [](TlxNewsEntry&) {}, Convoy(), true},
        {"a link in the same web folder, other case", [](TlxNewsEntry& e) { e.URL = "HTTPS://EXAMPLE.ORG/convoy/a"; },
         Convoy(), true},
        {"a link elsewhere", [](TlxNewsEntry& e) { e.URL = "https://example.org/other/a.html"; }, Convoy(), false},
        {"no link", [](TlxNewsEntry& e) { e.URL.clear(); }, Convoy(), false},
        {"a script link", [](TlxNewsEntry& e) { e.URL = "javascript:alert(1)"; }, Convoy(), false},
        {"a local file", [](TlxNewsEntry& e) { e.URL = "file:///etc/passwd"; }, Convoy(), false},
        {"no reference address", [](TlxNewsEntry&) {},
         [] { TNewsProgram p = Convoy(); p.ReferenceURL.clear(); return p; }(), false},
        {"not for paid programs", [](TlxNewsEntry& e) { e.ExcludeAllTollProducts = true; }, Convoy(), false},
        {"not for free programs", [](TlxNewsEntry& e) { e.ExcludeAllFreeProducts = true; }, Convoy(), true},
        {"an offer for this program", [](TlxNewsEntry& e) { e.NewsKind = TlxNewsKind::nkSalesPromotion; }, Convoy(),
         false},
        {"an offer for another program",
         [](TlxNewsEntry& e) {
             // An offer must name the products it is about: with an empty list, as in the row
             // before, it is refused.
             e.NewsKind = TlxNewsKind::nkSalesPromotion;
             e.RelatedProducts = "other,tool";
         },
         Convoy(), true},
        {"an offer naming this program",
         [](TlxNewsEntry& e) {
             // The program stands second here, so the whole list has to be searched, not just its
             // start.
             e.NewsKind = TlxNewsKind::nkSalesPromotion;
             e.RelatedProducts = "other,convoy";
         },
         Convoy(), false},
        {"excluded with marker 0", [](TlxNewsEntry& e) { e.ExcludeProducts = "other0,CONVOY0"; }, Convoy(), false},
        {"excluded with marker 1", [](TlxNewsEntry& e) { e.ExcludeProducts = "convoy1"; }, Convoy(), true},
        {"excluding other programs", [](TlxNewsEntry& e) { e.ExcludeProducts = "x,,other0"; }, Convoy(), true},
        {"meant up to 1.0, running 1.2", [](TlxNewsEntry& e) { e.MaxAppVer = "1.0"; }, Convoy(1, 2), false},
        {"meant up to 1.0, running 1.0", [](TlxNewsEntry& e) { e.MaxAppVer = "1.0"; }, Convoy(1, 0), true},
        {"meant up to 1.0, running 2.0", [](TlxNewsEntry& e) { e.MaxAppVer = "1.0"; }, Convoy(2, 0), false},
        {"a bound that is no version", [](TlxNewsEntry& e) { e.MaxAppVer = "1.0.3"; }, Convoy(5, 0), true},
        {"not begun", [](TlxNewsEntry& e) { e.StartDate = Day(2024, 3, 16); }, Convoy(), false},
        {"last day", [](TlxNewsEntry& e) { e.EndDate = Day(2024, 3, 15) + 0.2; }, Convoy(), true},
        {"ended", [](TlxNewsEntry& e) { e.EndDate = Day(2024, 3, 14); }, Convoy(), false},
        {"no end", [](TlxNewsEntry& e) { e.EndDate = TDBUtils::NullDate; }, Convoy(), false},
    };
    for (const auto& c : cases) {
        // A fresh item for each row keeps one row's change out of the next.
        TlxNewsEntry entry = ShowableItem();
        c.change(entry);
        EXPECT_EQ(entry.ShouldShow(c.program, today), c.shown) << c.why;
    }
}
