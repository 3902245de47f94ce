/*
 * Turns what a conversion run knows about its files into lines of output, as translated text or as
 * one JSON object per line. RowEvent and SkippedEvents copy a file's data out of the run into a
 * TFileEvent, with FailureText wording the reason of a failure, and the report chosen by Create
 * writes that event. Both reports pass each line through their own Line method, which flushes it
 * at once, so a failed write can be seen in OutputLost right after the line that met it. The run
 * itself is only read here.
 */
#include "cli/ConvertReport.h"

#include "cli/CliCommand.h"

#include "conversion/ConversionRun.h"
#include "conversion/FailureReason.h"
#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "util/StrUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

std::string CliText(const char* key, const std::vector<std::string>& args)
{
    return TlxMessageFormat::Format(TOvxRSStore::Instance().Get(key), args);
}

std::string FailureText(TFailureCause cause, const std::string& engineText)
{
    // Where the cause tells nothing particular, the engine's words say more.
    const std::string reason = FailureReasonText(cause);
    // Other with engine text gives that text alone; Other without it goes on to the next test, so
    // the general reason is still shown.
    if (reason.empty() || (cause == TFailureCause::Other && !engineText.empty()))
        return engineText;
    // The engine's text is compared with the English wording of the cause, so that a translated
    // reason is not followed by the same statement in English.
    if (engineText.empty() || engineText == FailureCauseText(cause).English)
        return reason;
    return reason + " (" + engineText + ")";
}

// `row` must be a valid index into the run's rows, as it is not checked. A given `state` replaces
// only the name for scripts; the message still depends on the row's own result.
TFileEvent RowEvent(const TConversionRun& run, int row, const std::string& state)
{
    const TConvertingRow& r = run.Rows()[static_cast<size_t>(row)];
    // Indexed by the row's Result: the order must match the values of that enumeration, and a new
    // value needs a name here.
    static const char* const states[] = {"waiting", "running", "finished", "failed"};
    TFileEvent event;
    event.State = state.empty() ? states[r.Result] : state;
    event.Text = r.State;
    event.Index = r.SourceIndex;
    event.File = r.SourceFileName;
    event.Output = r.OutputFileName;
    event.Percent = r.Percent;
    event.Message = r.Result == TConvertingRow::crFailed ? FailureText(r.Cause, r.Message) : r.Message;
    event.Cause = FailureCauseText(r.Cause).Name;
    event.Row = row;
    event.RowCount = static_cast<int>(run.Rows().size());
    event.Caption = r.Caption;
    return event;
}

// Row, RowCount and Caption keep their defaults, since a skipped file has no row in the run.
std::vector<TFileEvent> SkippedEvents(const TConversionRun& run)
{
    std::vector<TFileEvent> events;
    for (const TSkippedFile& skipped : run.Skipped()) {
        TFileEvent event;
        event.State = "skipped";
        event.Index = skipped.SourceIndex;
        event.File = skipped.FileName;
        event.Message = FailureText(skipped.Cause, skipped.Reason);
        event.Cause = FailureCauseText(skipped.Cause).Name;
        events.push_back(std::move(event));
    }
    return events;
}

// The unit is chosen before rounding: 1500000 gives "1.5 MB" and 2250000000 gives "2.25 GB", but
// 999999999 still gives "1000.0 MB".
std::string SizeText(int64_t bytes)
{
    if (bytes >= 1000000000)
        return FormatText("%.2f GB", static_cast<double>(bytes) / 1e9);
    return FormatText("%.1f MB", static_cast<double>(bytes) / 1e6);
}

namespace {

class TTextReport : public TConvertReport {
public:
    explicit TTextReport(std::ostream& out) : FOut(out) {}

    void File(const TFileEvent& e) override
    {
        // Must come before the prefix below, which would number a skipped file "[0/0]".
        if (e.State == "skipped") {
            Line(CliText("CliNotConvertedFmt", {e.File, e.Message}));
            return;
        }
        // Rows count from 0 but are shown from 1: row 0 of 3 with the caption a.mkv begins "[1/3]
        // a.mkv".
        std::string line =
            '[' + std::to_string(e.Row + 1) + '/' + std::to_string(e.RowCount) + "] " + e.Caption;
        if (e.State == "waiting" || e.State == "planned")
            line += " -> " + e.Output;
        if (!e.Text.empty())
            line += ": " + e.Text;
        // A task that was stopped fails without a message, so an empty one is worded as a stop
        // before the end.
        if (e.State == "failed")
            line += ": " + (e.Message.empty() ? CliText("CliStoppedBeforeEnd") : e.Message);
        Line(line);
    }

    void Overall(int percent) override { Line(CliText("CliOverallFmt", {std::to_string(percent)})); }

    void Run(const std::string& state, const std::string& text) override
    {
        // Other states, such as "note" or "profile", print the bare text; their name reaches only
        // the JSON report.
        Line(state == "problem"   ? CliText("CliProblemFmt", {text})
             : state == "warning" ? CliText("CliWarningFmt", {text})
                                  : text);
    }

    void Summary(const TRunSummary& s) override
    {
        const std::vector<std::string> counts{std::to_string(s.Converted), std::to_string(s.FileCount)};
        // A dry run takes precedence over a stop. All three messages get the same two values, the
        // converted files first and then all files, so their placeholders must keep that order.
        Line(CliText(s.DryRun    ? "CliDryRunSummaryFmt"
                     : s.Stopped ? "CliSummaryStoppedFmt"
                                 : "CliSummaryFmt",
                     counts));
        for (const TRunSummary::TEntry& file : s.Files) {
            if (file.Done)
                Line("  " + CliText("CliDoneFmt", {file.File, file.Output}));
            else
                Line("  " + CliText("CliFailedFmt", {file.File})
                     + (file.Message.empty() ? std::string() : ": " + file.Message));
        }
        for (const TRunSummary::TEntry& file : s.Skipped)
            Line("  " + CliText("CliSkippedFmt", {file.File, file.Message}));
    }

    // The stream keeps its failure state until someone clears it, so one failed write is enough
    // and later calls still answer true.
    bool OutputLost() const override { return FOut.fail(); }

private:
    // One line; names in it cannot break it or reach the terminal as controls.
    void Line(const std::string& text) { FOut << TStrUtils::Printable(text) << '\n' << std::flush; }

    std::ostream& FOut;
};

class TJsonReport : public TConvertReport {
public:
    explicit TJsonReport(std::ostream& out) : FOut(out) {}

    void File(const TFileEvent& e) override
    {
        // Text has no field of its own in the JSON line. It is used only as the message of a
        // planned file that has none; otherwise scripts go by State.
        std::string message = e.Message;
        if (e.State == "failed" && message.empty())
            message = CliText("CliStoppedBeforeEnd");
        else if (message.empty() && e.State == "planned")
            message = e.Text;  // a note on the file, such as the replacement of an existing one
        Line(e.File, e.Index, e.State, e.Percent, e.Output, message, e.Cause);
    }

    // Lines about the whole run carry an empty file and the index -1, which tells them from the
    // lines about a file.
    void Overall(int percent) override { Line("", -1, "progress", percent, "", ""); }

    void Run(const std::string& state, const std::string& text) override { Line("", -1, state, -1, "", text); }

    // The per-file lists are not written here; a script gathers those results from the earlier
    // lines of each file.
    void Summary(const TRunSummary& s) override
    {
        const std::vector<std::string> counts{std::to_string(s.Converted), std::to_string(s.FileCount)};
        Line("", -1, "summary", s.Percent, s.OutputFolder,
             CliText(s.DryRun    ? "CliDryRunSummaryFmt"
                     : s.Stopped ? "CliSummaryStoppedFmt"
                                 : "CliSummaryFmt",
                     counts));
    }

    bool OutputLost() const override { return FOut.fail(); }

private:
    // Every line has all seven fields, with empty strings or -1 where nothing applies, so a script
    // need not test for a missing one.
    void Line(const std::string& file, int index, const std::string& state, int percent, const std::string& output,
              const std::string& message, const std::string& cause = "")
    {
        const QJsonObject object{
            {"file", QString::fromStdString(file)},
            {"index", index},
            {"state", QString::fromStdString(state)},
            {"percent", percent},
            {"output", QString::fromStdString(output)},
            {"message", QString::fromStdString(message)},
            {"cause", QString::fromStdString(cause)},
        };
        FOut << JsonLine(object) << '\n' << std::flush;
    }

    std::ostream& FOut;
};

}  // namespace

// The report keeps a reference to `out`, so the stream must outlive it.
std::unique_ptr<TConvertReport> TConvertReport::Create(bool json, std::ostream& out)
{
    if (json)
        return std::make_unique<TJsonReport>(out);
    return std::make_unique<TTextReport>(out);
}
