/*
 * Builds a probe, requests its libraries and hands over ownership.
 */
#include "probe/MediaUtils.h"

std::unique_ptr<TAVProbe> TMediaUtils::CreateProbe(const std::string& libraryFolder)
{
    auto probe = std::make_unique<TAVProbe>();
    probe->LoadLibraries(libraryFolder);
    return probe;
}
