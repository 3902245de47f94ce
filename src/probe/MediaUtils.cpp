#include "probe/MediaUtils.h"

#include "appdirs/AppFolders.h"

std::unique_ptr<TAVProbe> TMediaUtils::CreateProbe()
{
    auto probe = std::make_unique<TAVProbe>();
    probe->LoadLibraries(TAppInfo::LibraryFolder());
    return probe;
}
