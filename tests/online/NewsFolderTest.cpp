// Fetching and picking news items in the news folder, as the news thread
// does, without the thread.
#include "online/InlineNewsManager.h"

#include "support/HttpTestServer.h"

#include "NewsTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

const TDateTime Today = Day(2024, 3, 15);

// Names only, without subfolders. The set makes the comparison independent of the order in which
// the folder is listed. A missing folder throws, so one that was deleted must have been made again
// before this is called.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class NewsFolderTest : public ::testing::Test, protected NewsTestFolder {
protected:
    // Each call builds a new manager on the same folder, so what one step leaves for the next must
    // come from the files and not from memory.
    TlxInlineNewsManager Manager() const { return TlxInlineNewsManager(Store(), Today, std::chrono::milliseconds(1)); }
};

}  // namespace

TEST_F(NewsFolderTest, FetchStoresTheNewestItemOnlyOnce)
{
    // Items and index have servers of their own, so their requests are counted apart; the index
    // text also needs the item server's address first.
    HttpTestServer server({{"/7.xml", {200, ItemXml(7, Today - 1, Today + 9), {}}}});
    HttpTestServer indexServer(
        {{"/index.ini", {200, "[General]\r\nLatestNewsID=7\r\nLatestNewsURL=" + server.Url("/7.xml") + "\r\n", {}}}});

    Manager().FetchRemoteNews(indexServer.Url("/index.ini"));
    EXPECT_EQ(Ini().ReadInteger("General", "LatestRemoteNewsID", -1), 7);
    // Each stored item has a section named after its number, which holds its days beside the XML
    // file.
    EXPECT_EQ(Ini().ReadInteger("7", "StartDate", 0), Today - 1);
    EXPECT_EQ(Ini().ReadInteger("7", "EndDate", 0), Today + 9);
    EXPECT_EQ(TempFolder::Read(Folder() + "7.xml"), ItemXml(7, Today - 1, Today + 9));
    EXPECT_EQ(server.Requests(), 1);

    // The same number again: nothing is downloaded.
    Manager().FetchRemoteNews(indexServer.Url("/index.ini"));
    EXPECT_EQ(server.Requests(), 1);

    // A newer number whose file is already there only moves the number.
    Ini().WriteInteger("General", "LatestRemoteNewsID", 3);
    // With the section gone and 7.xml still there, a rebuilt section would show that the item had
    // been processed again.
    Ini().EraseSection("7");
    Manager().FetchRemoteNews(indexServer.Url("/index.ini"));
    EXPECT_EQ(Ini().ReadInteger("General", "LatestRemoteNewsID", -1), 7);
    EXPECT_FALSE(Ini().SectionExists("7"));
    EXPECT_EQ(server.Requests(), 1);
    // All three fetches read the index, while the item was downloaded once.
    EXPECT_EQ(indexServer.Requests(), 3);
}

TEST_F(NewsFolderTest, HostileAnswersWriteNothingButTheIndexNumber)
{
    // The huge item is valid XML followed by 5 MiB of blanks, so only its size can rule it out.
    // The broken one breaks off inside EndDate, after a readable StartDate.
    HttpTestServer items({{"/huge.xml", {200, ItemXml(9, Today, Today) + std::string(5 << 20, ' '), {}}},
                          {"/broken.xml", {200, "<TlxNewsEntry StartDate=\"45000\" EndDate=\"soon", {}}}});
    const struct {
        const char* why;
        std::string index;
        std::set<std::string> files;  // in the news folder afterwards
        int latest;                   // LatestRemoteNewsID afterwards
    } cases[] = {
        {"a huge index", "[General]\nLatestNewsID=9\nLatestNewsURL=" + items.Url("/x.xml") + "\n;" + std::string(2 << 20, 'x'),
         {}, -1},
        {"an ID with a path", "[General]\nLatestNewsID=../../evil\nLatestNewsURL=" + items.Url("/huge.xml"), {}, -1},
        {"an ID with a path after digits", "[General]\nLatestNewsID=5/../../evil\nLatestNewsURL=" + items.Url("/huge.xml"),
         {}, -1},
        {"no positive ID", "[General]\nLatestNewsID=-4\nLatestNewsURL=" + items.Url("/huge.xml"), {}, -1},
        {"a local file", "[General]\nLatestNewsID=9\nLatestNewsURL=file:///etc/passwd", {}, -1},
        {"a script", "[General]\nLatestNewsID=9\nLatestNewsURL=javascript:alert(1)", {}, -1},
        {"a huge item", "[General]\nLatestNewsID=9\nLatestNewsURL=" + items.Url("/huge.xml"), {}, -1},
        {"a broken item", "[General]\nLatestNewsID=9\nLatestNewsURL=" + items.Url("/broken.xml"),
         {"9.xml", "News.ini"}, 9},
    };
    for (const auto& c : cases) {
        // Starting without a folder means that -1 below proves no number was written, rather than
        // showing one left by the row before.
        std::filesystem::remove_all(Folder());
        HttpTestServer server({{"/index.ini", {200, c.index, {}}}});
        Manager().FetchRemoteNews(server.Url("/index.ini"));
        std::set<std::string> files = FilesIn(Folder());
        files.erase("News.ini");
        std::set<std::string> expected = c.files;
        // News.ini is taken out of both sets, so its presence is not compared; its content is
        // checked through the number below.
        expected.erase("News.ini");
        EXPECT_EQ(files, expected) << c.why;
        // The news folder must remain the only entry in its parent, so no item was written beside
        // it.
        EXPECT_EQ(FilesIn(data.Path()), std::set<std::string>{"News"}) << c.why;
        EXPECT_EQ(Ini().ReadInteger("General", "LatestRemoteNewsID", -1), c.latest) << c.why;
    }
    // The broken item is kept without days, so it is never picked.
    EXPECT_TRUE(TDBUtils::IsNullDate(Ini().ReadInteger("9", "StartDate", 0)));
}

TEST_F(NewsFolderTest, PickRemovesEndedAndUnwantedItemsAndKeepsFutureOnes)
{
    MarkUsed(Today - 10);
    StoreItem(1, Today - 9, Today - 1);                                    // ended
    StoreItem(2, Today + 1, Today + 5);                                    // not begun
    StoreItem(3, Today - 1, Today + 5, "ExcludeProducts=\"convoy0\"");     // not for this program
    StoreItem(4, Today, Today);                                            // the one
    // The file name and section say 8 but the XML says 88. The days are valid, so only this
    // mismatch can rule the item out.
    data.Write("News/8.xml", ItemXml(88, Today - 1, Today + 5));           // names another ID
    AddSection(8, Today - 1, Today + 5);
    // Items are visited in the order they were stored, not by number: the walk stops at 4, and the
    // next one meets 8 before 5.
    StoreItem(5, Today - 1, Today + 5);                                    // not reached
    Ini().WriteInteger("General", "LatestRemoteNewsID", 5);

    const auto picked = Manager().PickNewsToShow(Program());
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->ID, 4);
    EXPECT_EQ(picked->Title, "Item 4");
    EXPECT_FALSE(HasItem(1));
    EXPECT_TRUE(HasItem(2));
    EXPECT_FALSE(HasItem(3));
    // Picking does not use an item up; it stays stored until Remove is called for it.
    EXPECT_TRUE(HasItem(4));
    EXPECT_TRUE(HasItem(8));
    EXPECT_TRUE(HasItem(5));
    // Removing items leaves this number alone. A fetch compares the index with it, so lowering it
    // would make old items look new.
    EXPECT_EQ(Ini().ReadInteger("General", "LatestRemoteNewsID", -1), 5);

    // Shown once, it is gone; the next pick skips the mismatched item and
    // takes the one after it.
    Store().Remove(picked->ID);
    EXPECT_EQ(Manager().PickNewsToShow(Program())->ID, 5);
    EXPECT_FALSE(HasItem(4));
    EXPECT_FALSE(HasItem(8));
}

TEST_F(NewsFolderTest, AMissingItemFileEndsThePick)
{
    MarkUsed(Today - 10);
    // A section without its XML file, placed ahead of an item that could be shown.
    AddSection(6, Today - 1, Today + 5);
    StoreItem(7, Today - 1, Today + 5);
    // The second round shows that the first changed nothing: section 6 is kept, the pick ends
    // there again, and item 7 behind it is neither picked nor removed.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(Manager().PickNewsToShow(Program()), nullptr);
        EXPECT_TRUE(Ini().SectionExists("6"));
        EXPECT_TRUE(HasItem(7));
    }
}
