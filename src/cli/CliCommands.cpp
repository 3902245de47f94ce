/*
 * Looks up and starts the subcommands of convoy-cli, and holds two text helpers they share. RunCli
 * answers the general help itself, or finds the named entry in the CliCommands table, cuts the
 * first two words off the command line and hands over the rest, passing the entry's exit code
 * back. PrintCliUsage walks the same table, so a new entry shows up in the help without further
 * work.
 */
#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"
#include "util/StrUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <ostream>

const std::vector<TCliCommand>& CliCommands()
{
    static const std::vector<TCliCommand> commands = {
        {"info", "FILE...", "probe media files and print one JSON object per file", RunInfoCommand},
        {"convert", ConvertUsage,
         "convert media files with a profile, as the conversion window does", RunConvertCommand},
        {"profiles", "", "list the display names of the conversion profiles", RunProfilesCommand},
    };
    return commands;
}

void PrintCliUsage(std::ostream& stream)
{
    stream << "usage: convoy-cli COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const TCliCommand& command : CliCommands())
        stream << "  " << command.Name << ' ' << command.Usage << "\n      " << command.Summary << '\n';
}

namespace {

// "--help" or "-h" among a command's arguments, before a "--" that ends the
// options.
bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
{
    // Without a command the usage is an error and goes to `err`; when asked for, it goes to `out`
    // with exit code 0.
    if (argv.size() < 2) {
        PrintCliUsage(err);
        return CliExitUsage;
    }
    const std::string& name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintCliUsage(out);
        return CliExitSuccess;
    }
    for (const TCliCommand& command : CliCommands()) {
        if (name != command.Name)
            continue;
        const std::vector<std::string> args(argv.begin() + 2, argv.end());
        // Tested before Run, so the subcommands need not handle help. An option's value counts
        // too: "convert --profile -h" prints the usage.
        if (AsksForHelp(args)) {
            out << "usage: convoy-cli " << command.Name << (*command.Usage ? " " : "") << command.Usage << "\n    "
                << command.Summary << '\n';
            return CliExitSuccess;
        }
        return command.Run(args, out, err);
    }
    err << "convoy-cli: unknown command '" << TStrUtils::Printable(name) << "'\n";
    PrintCliUsage(err);
    return CliExitUsage;
}

std::string AbsolutePath(const std::string& name)
{
    // An empty name stays empty rather than turning into the current folder.
    if (name.empty() || name[0] == '/')
        return name;
    std::error_code error;
    // The overload with an error code does not throw; on failure the name is handed on as given.
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.string();
}

std::string JsonLine(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::string line;
    line.reserve(static_cast<size_t>(json.size()));
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        // The last byte has no successor; 0 stands in and fails the range test below.
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (byte == 0x7F) {
            line += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            line += FormatText("\\u%04x", next);
            ++i;
        } else {
            line += static_cast<char>(byte);
        }
    }
    return line;
}
