#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The subcommands of convoy-cli. Each lives in a file of its own and joins the
// table in CliCommands.cpp with one line.
struct TCliCommand {
    const char* Name;
    const char* Usage; // the arguments, as shown after the name
    const char* Summary; // one line
    // Runs with the arguments after the name; gives the exit code.
    int (*Run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

class QJsonObject;

// Exit codes shared by the subcommands.
inline constexpr int CliExitSuccess = 0;
inline constexpr int CliExitFailure = 1;
inline constexpr int CliExitUsage = 2;

const std::vector<TCliCommand>& CliCommands();

// The whole command line (argv[0] included): picks the subcommand and runs it.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

// Prints the usage of every subcommand.
void PrintCliUsage(std::ostream& stream);

// The name taken from the current folder when it is relative: every file
// name is handed on absolute, so that "Song: Live.wav" stays a file name.
std::string AbsolutePath(const std::string& name);

// The object as one line of compact JSON in which every control character of
// its texts is an escape: the JSON writer escapes those below U+0020 itself,
// DEL and U+0080 to U+009F are escaped here.
std::string JsonLine(const QJsonObject& object);

// The subcommands.
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunProfilesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
