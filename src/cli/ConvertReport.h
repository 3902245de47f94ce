#pragma once

#include "engine/FailureCause.h"

#include <iosfwd>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A message of the program's catalogue with its placeholders filled, in the
// language the user chose.
std::string CliText(const char* key, const std::vector<std::string>& args = {});

class TConversionRun;

// What happened to one file of `convoy-cli convert`, as both kinds of report
// take it.
struct TFileEvent {
    // The state for scripts: "waiting", "planned", "skipped", "running",
    // "finished", "verifying", "failed".
    std::string State;
    std::string Text;         // the state as people read it (translated), or a note
    int Index = -1;           // the file's place among the FILE arguments, from 0
    std::string File;         // the source
    std::string Output;       // the output file, when the file has one
    int Percent = 0;          // 0 to 100; -1 when the engine cannot tell
    std::string Message;      // why a file failed or was skipped
    std::string Cause;        // the kind of failure for scripts ("no-sound"), empty when none
    int Row = -1;             // the file's place among the files that run, from 0
    int RowCount = 0;
    std::string Caption;      // the source's file name part
};

// Why a file failed: the cause in the user's language, with the engine's own
// text after it where that says more; the engine's text alone for a cause
// that tells nothing particular (Other).
std::string FailureText(TFailureCause cause, const std::string& engineText);

// The event of a row of the run: its state for scripts from its result, its
// text from its state column, unless given.
TFileEvent RowEvent(const TConversionRun& run, int row, const std::string& state = "");
// The events of the files that got no task.
std::vector<TFileEvent> SkippedEvents(const TConversionRun& run);

// "1.5 MB", "2.25 GB" (decimal units).
std::string SizeText(int64_t bytes);

// The end of a run (or of a dry run).
struct TRunSummary {
    int Converted = 0;        // files converted (and verified, when asked)
    int FileCount = 0;        // the FILE arguments
    bool Stopped = false;
    bool DryRun = false;
    int Percent = 0;          // the overall progress
    std::string OutputFolder;
    // Per file, in row order: the finished and the failed ones.
    struct TEntry {
        bool Done = false;
        std::string File;
        std::string Output;
        std::string Message;
    };
    std::vector<TEntry> Files;
    std::vector<TEntry> Skipped;
};

// How `convoy-cli convert` tells what it does: translated lines of text for
// people, or one JSON object per line (fields file, index, state, percent,
// output, message, cause) for scripts and other front ends.
class TConvertReport {
public:
    virtual ~TConvertReport() = default;

    // A file's state changed, or (dry run) what the run would do with it.
    virtual void File(const TFileEvent& event) = 0;
    // The overall progress moved (0 to 100).
    virtual void Overall(int percent) = 0;
    // A line about the run as a whole: `state` names it for scripts
    // ("profile", "note", "warning", "problem", "interrupted"), `text` is
    // for people.
    virtual void Run(const std::string& state, const std::string& text) = 0;
    virtual void Summary(const TRunSummary& summary) = 0;
    // Whether a line could not be written: the reader went away.
    virtual bool OutputLost() const = 0;

    static std::unique_ptr<TConvertReport> Create(bool json, std::ostream& out);
};
