#pragma once

// Frame-hook libraries: shared libraries that work on every decoded video
// picture of a task ("vhook" option). A library exports three functions with
// C linkage, found by these names:
//
//   int  Configure(void** context, int argc, char* argv[]);  // 0: ready
//   void Process(void* context, TFrameHookPicture* picture, int pixelFormat,
//                int width, int height, int64_t pts);       // pts: microseconds
//   void Release(void* context);
//
// argv[0] is the library's file name, the rest the words of the option text;
// they stay valid until Release. "Process" is required; "Configure" is needed
// when arguments are given; "Release" is optional. The picture's planes are
// those of the library's pixel format (AVPixelFormat numbering) and may be
// changed in place.
//
// This header is plain C so that hook libraries can include it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TFrameHookPicture {
    uint8_t* data[4];
    int linesize[4];
} TFrameHookPicture;

typedef int (*TFrameHookConfigure)(void** context, int argc, char* argv[]);
typedef void (*TFrameHookProcess)(void* context, TFrameHookPicture* picture, int pixelFormat, int width, int height,
                                  int64_t pts);
typedef void (*TFrameHookRelease)(void* context);

#ifdef __cplusplus
}

#include <string>
#include <vector>

// One loaded hook of a task's chain.
struct TFrameHook {
    TFrameHookConfigure Configure = nullptr;
    TFrameHookProcess Process = nullptr;
    TFrameHookRelease Release = nullptr;
    void* Context = nullptr;
    // The arguments handed to Configure; the library may keep pointers to them.
    std::vector<std::string> Arguments;
    std::vector<char*> ArgumentPointers;
};

namespace TFrameHooks {

// The module of a hook library, loaded at first use and kept for the life
// of the process (names compared without regard to case); null with the
// system's error text when it cannot be loaded.
void* LoadLibrary(const std::string& fileName, std::string& error);

}  // namespace TFrameHooks

#endif
