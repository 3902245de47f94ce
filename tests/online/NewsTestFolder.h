#pragma once

#include "online/NewsEntry.h"
#include "online/NewsStore.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "support/TempFolder.h"

#include "OnlineTestSupport.h"

#include <string>

// A news folder of the test's own (inside a data folder, so that a test can
// tell that nothing was written beside it), with helpers that store items as
// the news thread would.
class NewsTestFolder {
public:
    static constexpr int Build = 10;

    NewsTestFolder() { TFileUtils::ForceDirectories(Folder()); }

    std::string Folder() const { return data.Path() + "News/"; }
    TNewsStore Store() const { return TNewsStore(Folder()); }
    TIniFile Ini() const { return TIniFile(Folder() + "News.ini"); }

    static TNewsProgram Program()
    {
        TNewsProgram program;
        program.Name = "convoy";
        program.MajorVer = 1;
        program.MinorVer = 0;
        program.BuildVer = Build;
        program.ReferenceURL = "https://example.org/convoy/";
        return program;
    }

    // An item file's text; `extra` adds attributes.
    static std::string ItemXml(int id, TDateTime start, TDateTime end, const std::string& extra = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TlxNewsEntry ID=\"" + std::to_string(id)
               + "\" StartDate=\"" + std::to_string(static_cast<long>(start)) + "\" EndDate=\""
               + std::to_string(static_cast<long>(end)) + "\" Title=\"Item " + std::to_string(id)
               + "\" URL=\"https://example.org/convoy/news" + std::to_string(id) + ".html\" " + extra
               + "></TlxNewsEntry>\r\n";
    }

    // Stores an item as a download would: its file and its section.
    void StoreItem(int id, TDateTime start, TDateTime end, const std::string& extra = {}) const
    {
        data.Write("News/" + std::to_string(id) + ".xml", ItemXml(id, start, end, extra));
        AddSection(id, start, end);
    }
    void AddSection(int id, TDateTime start, TDateTime end) const
    {
        TIniFile ini = Ini();
        ini.WriteInteger(std::to_string(id), "StartDate", static_cast<int64_t>(start));
        ini.WriteInteger(std::to_string(id), "EndDate", static_cast<int64_t>(end));
    }
    bool HasItem(int id) const
    {
        return Ini().SectionExists(std::to_string(id)) || TFileUtils::FileExists(Folder() + std::to_string(id) + ".xml");
    }

    // The usage record of a build started three times, the first time
    // `firstUsed`.
    void MarkUsed(TDateTime firstUsed, int times = 3) const
    {
        TIniFile ini = Ini();
        ini.WriteInteger("General", "AppBuildVer", Build);
        ini.WriteInteger("General", "FirstUsedDate", static_cast<int64_t>(firstUsed));
        ini.WriteInteger("General", "UsedTimes", times);
    }

    TempFolder data;
};
