/*
 * Starts from a default input record and overwrites just its name and format from the probe.
 */
#include "conversion/OvxConversionUtils.h"

#include "probe/CustomAVProbe.h"

TInputOptions TOvxUtils::InputOptionsFromProbe(TCustomAVProbe& probe)
{
    TInputOptions options;
    options.FileName = probe.FileName();
    options.FileFormat = probe.ForcedFormat();
    return options;
}
