#include "media/FFmpegLoader.h"

#include <dlfcn.h>

// The leak check of the sanitizer build counts the memory that a media library
// still refers to from its own data as lost once the library is unmapped. The
// tests release libraries on purpose (the program itself never does); an
// extra reference held here for the whole test program keeps them mapped.
namespace {

struct TKeepLibrariesMapped {
    TKeepLibrariesMapped()
    {
        for (int i = 0; i < FFLibraryCount; ++i)
            dlopen(TFFmpegLoader::LibFileName(static_cast<TFFLibrary>(i)).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
} KeepLibrariesMapped;

}  // namespace
