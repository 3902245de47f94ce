#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"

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

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
{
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
        if (name == command.Name)
            return command.Run(std::vector<std::string>(argv.begin() + 2, argv.end()), out, err);
    }
    err << "convoy-cli: unknown command '" << name << "'\n";
    PrintCliUsage(err);
    return CliExitUsage;
}

std::string AbsolutePath(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.string();
}
