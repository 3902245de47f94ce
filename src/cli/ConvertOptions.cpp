/*
 * Turns the arguments of the convert subcommand into TConvertOptions in one pass from left to
 * right. Each argument is tried as a file name, as the "--" mark, as a flag and last as an option
 * with a value. The first mistake ends the pass with `problem` set, and the options read up to
 * then stay filled in. When an option is repeated, the last value wins.
 */
#include "cli/ConvertOptions.h"

#include "cli/CliCommand.h"
#include "util/StrUtils.h"

#include <charconv>

namespace {

bool ParseJobs(const std::string& text, int& jobs)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, jobs);
    // The whole text must be used up, so "4x" fails although from_chars reads the 4; an
    // overflowing number fails through `error`.
    return error == std::errc() && last == end && jobs > 0;
}

}  // namespace

bool ParseConvertOptions(const std::vector<std::string>& args, TConvertOptions& options, std::string& problem)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file name here, and so is anything after "--", such as "-song.wav".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Files.push_back(AbsolutePath(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Flags match only as a whole: "--json=1" falls through and ends as an unknown option.
        if (bool* flag = arg == "--overwrite" ? &options.Overwrite
                         : arg == "--dry-run" ? &options.DryRun
                         : arg == "--verify"  ? &options.Verify
                         : arg == "--json"    ? &options.Json
                                              : nullptr) {
            *flag = true;
            continue;
        }
        // Only the first '=' splits, so "--output=a=b" gives the value "a=b". Without one, substr
        // takes the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name != "--profile" && name != "--output" && name != "--jobs") {
            problem = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like: "--profile --json" asks for a
            // profile named "--json".
            value = args[++i];
        } else {
            problem = name + " needs a value";
            return false;
        }
        if (value.empty()) {
            problem = name + " needs a value";
            return false;
        }
        if (name == "--profile") {
            options.ProfileName = value;
        } else if (name == "--output") {
            options.OutputFolder = AbsolutePath(value);
        } else if (!ParseJobs(value, options.Jobs)) {
            problem = "--jobs needs a whole number of 1 or more, not '" + value + "'";
            return false;
        }
    }
    if (options.Files.empty()) {
        problem = "no files to convert";
        return false;
    }
    return true;
}
