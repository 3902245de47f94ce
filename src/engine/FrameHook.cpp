// The modules of the frame-hook libraries, loaded once for the process.

#include "engine/FrameHook.h"

#include "util/StrUtils.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct TLoadedModule {
    std::string Name;
    void* Handle;
};

std::vector<TLoadedModule>& LoadedModules()
{
    static std::vector<TLoadedModule> modules;
    return modules;
}

// Tasks of several components may be set up at the same time.
std::mutex& LoadedModulesLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

void* TFrameHooks::LoadLibrary(const std::string& fileName, std::string& error)
{
    std::lock_guard lock(LoadedModulesLock());
    for (const TLoadedModule& module : LoadedModules())
        if (TStrUtils::SameText(module.Name, fileName))
            return module.Handle;
    // A name with a folder loads from there; the library's own dependencies
    // are found through its run path. The working folder is left alone, as
    // other tasks may be running with relative file names.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : fileName;
        return nullptr;
    }
    LoadedModules().push_back({fileName, handle});
    return handle;
}
