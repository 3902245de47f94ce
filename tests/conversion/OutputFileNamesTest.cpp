/*
 * Checks which output path TOutputFileNames hands out for each source of a run, with real files in
 * temporary folders. An instance gets the overwrite policy and the whole source list first, and
 * Make is then asked for one name at a time. A name handed out counts as taken for later calls
 * until Release gives it back, so the results depend on the order of the calls as well as on what
 * is on disk.
 */
#include "conversion/OutputFileNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

// The existing-file policy: which name each source of one run gets.
TEST(OutputFileNames, PolicyTable)
{
    struct TCase {
        const char* Title;
        bool Overwrite;
        std::vector<std::string> Existing;  // in the output folder
        std::vector<std::string> Sources;   // in list order, in the input folder
        std::string Ext;
        // One name per source, in the same order, without the output folder.
        std::vector<std::string> Outputs;
    };
    const TCase cases[] = {
        {"plain", false, {}, {"a.wav"}, ".mp3", {"a.mp3"}},
        {"rename an existing file", false, {"a.mp3"}, {"a.wav"}, ".mp3", {"a[1].mp3"}},
        {"overwrite an existing file", true, {"a.mp3"}, {"a.wav"}, ".mp3", {"a.mp3"}},
        {"rename drops the index", false, {"a[2].mp3"}, {"a[2].wav"}, ".mp3", {"a.mp3"}},
        {"rename drops the index, a.mp3 taken", false, {"a[2].mp3", "a.mp3"}, {"a[2].wav"}, ".mp3", {"a[1].mp3"}},
        {"overwrite keeps an indexed name", true, {"a[2].mp3"}, {"a[2].wav"}, ".mp3", {"a[2].mp3"}},
        {"an index not at the end stays", false, {"a[2]b.mp3"}, {"a[2]b.wav"}, ".mp3", {"a[2]b[1].mp3"}},
        {"two sources, rename", false, {}, {"a.wav", "a.flac", "a.ogg"}, ".mp3", {"a.mp3", "a[1].mp3", "a[2].mp3"}},
        {"two sources, overwrite", true, {"a.mp3"}, {"a.wav", "a.flac"}, ".mp3", {"a.mp3", "a[1].mp3"}},
        {"two sources, rename around an existing file", false, {"a[1].mp3"}, {"a.wav", "a.flac"}, ".mp3",
         {"a.mp3", "a[2].mp3"}},
        {"no extension", false, {}, {"a.wav"}, "", {"a"}},
    };
    for (const TCase& c : cases) {
        // Sources and outputs lie in separate folders, so a clash here can come only from an
        // existing file or from a name given earlier in the run.
        TempFolder in, out;
        for (const std::string& name : c.Existing)
            out.Write(name, "old");
        std::vector<std::string> sources;
        for (const std::string& name : c.Sources)
            sources.push_back(in.Write(name, "source"));
        // Overwriting covers files on disk, not names of the same run: with a.mp3 present, a.wav
        // takes a.mp3 and a.flac still gets a[1].mp3.
        TOutputFileNames names(c.Overwrite, sources);
        std::vector<std::string> outputs;
        for (const std::string& source : sources)
            outputs.push_back(names.Make(out.Path(), source, c.Ext).substr(out.Path().size()));
        EXPECT_EQ(outputs, c.Outputs) << c.Title;
    }
}

TEST(OutputFileNames, ASourceIsNeverTheOutputAndReleasedNamesAreFreeAgain)
{
    TempFolder folder;
    const std::string mp3 = folder.Write("a.mp3", "source");
    const std::string wav = folder.Write("a.wav", "source");
    for (const bool overwrite : {false, true}) {
        TOutputFileNames names(overwrite, {mp3, wav});
        // The same folder given another way still holds the source.
        EXPECT_EQ(names.Make(folder.Path() + "./", mp3, ".mp3"), folder.Path() + "./a[1].mp3") << overwrite;
        // Nothing was written as a[1].mp3, so getting a[2].mp3 shows that the name reserved
        // through the "./" spelling also counts for the plain folder.
        const std::string second = names.Make(folder.Path(), wav, ".mp3");
        EXPECT_EQ(second, folder.Path() + "a[2].mp3") << overwrite;
        names.Release(second);
        EXPECT_EQ(names.Make(folder.Path(), wav, ".mp3"), second) << overwrite;
    }
}

TEST(OutputFileNames, OnlyARegularFileOrALinkIsEverReplaced)
{
    namespace fs = std::filesystem;
    // What stands at the name, and the name each policy gives: "Rename"
    // takes none that is there, "Overwrite" never a folder or a FIFO.
    const struct {
        const char* Kind;
        std::function<void(const std::string& name)> Make;
        const char* Rename;
        const char* Overwrite;
    } cases[] = {
        {"a folder", [](const std::string& name) { fs::create_directory(name); }, "a[1].mp3", "a[1].mp3"},
        {"a FIFO", [](const std::string& name) { mkfifo(name.c_str(), 0600); }, "a[1].mp3", "a[1].mp3"},
        {"a link to a file", [](const std::string& name) { fs::create_symlink("/etc/hostname", name); }, "a[1].mp3",
         "a.mp3"},
        {"a dangling link", [](const std::string& name) { fs::create_symlink("nowhere", name); }, "a[1].mp3",
         "a.mp3"},
    };
    // The dangling link has no target, yet it must count as taken under the rename policy; an
    // existence check that follows links would miss it.
    for (const auto& c : cases) {
        TempFolder in, out;
        c.Make(out.Path() + "a.mp3");
        const std::string source = in.Write("a.wav", "source");
        for (const bool overwrite : {false, true}) {
            // A new object for each policy, so the a[1].mp3 given under rename is not still
            // reserved when overwrite is tried.
            TOutputFileNames names(overwrite, {source});
            EXPECT_EQ(names.Make(out.Path(), source, ".mp3"), out.Path() + (overwrite ? c.Overwrite : c.Rename))
                << c.Kind << (overwrite ? ", overwrite" : ", rename");
        }
    }
}
