/*
 * Gives a test surroundings of its own that are undone by destructors: a folder on disk and
 * changed environment variables. The environment belongs to the whole process, so nested ScopedEnv
 * objects for one name must end in reverse order.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "convoy-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `pattern` holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern + "/";
}

TempFolder::~TempFolder()
{
    // With an error code remove_all does not throw for a file system error, which in a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& relativeName, const std::string& content) const
{
    const fs::path file = fs::path(path_) / relativeName;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

std::string TempFolder::Read(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value)
    : name_(name)
{
    if (const char* old = std::getenv(name)) {
        had_ = true;
        // The text is copied because setenv may invalidate the pointer from getenv.
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was set but empty comes back empty rather than being unset.
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
