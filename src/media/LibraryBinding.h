#pragma once

// Binding of the entry-point tables, used by the loader only.

#include "media/FFmpegLoader.h"

#include <stdexcept>
#include <string>

// An exported name missing from a library:
// "Load function <name>@<file> error: <system message>".
class EBindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each binds every slot of its table in list order (the first missing name
// raises EBindError) or empties the whole table.
void BindAVCodec(const std::string& fileName, void* module);
void BindAVDevice(const std::string& fileName, void* module);
void BindAVFilter(const std::string& fileName, void* module);
void BindAVFormat(const std::string& fileName, void* module);
void BindAVUtil(const std::string& fileName, void* module);
void BindSwScale(const std::string& fileName, void* module);
void BindMyUtil(const std::string& fileName, void* module);
void BindSDL(const std::string& fileName, void* module);
void BindSwResample(const std::string& fileName, void* module);
void ClearAVCodec();
void ClearAVDevice();
void ClearAVFilter();
void ClearAVFormat();
void ClearAVUtil();
void ClearSwScale();
void ClearMyUtil();
void ClearSDL();
void ClearSwResample();

// The hooks after a library bound: the log sink's callback for avutil, the
// "unicode" protocol for avformat.
void AfterBind(TFFLibrary lib);
