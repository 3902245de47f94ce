#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

// The run-time loader of the media libraries.
//
// Each component asks for the set of libraries it needs (LoadLibs) and never
// loads a library itself. A library loads from the library folder when its
// file is there, else through the system's search; then every entry point of
// its table (EntryPoints.h) is bound by name, and the hooks run: the log sink's
// callback when avutil binds, the "unicode" protocol when avformat binds.
// Libraries stay loaded for the life of the process. A failed request releases
// only what nobody else has asked for.

enum TFFLibrary : uint8_t {
    flAVCodec,
    flAVDevice,
    flAVFilter,
    flAVFormat,
    flAVUtil,
    flSwScale,
    flMyUtil,  // the C library the media libraries use
    flSDL,
    flSwResample,
};
inline constexpr int FFLibraryCount = 9;

// A set of libraries (bit n = position n).
class TFFLibraries {
public:
    constexpr TFFLibraries() = default;
    constexpr TFFLibraries(std::initializer_list<TFFLibrary> libs)
    {
        for (TFFLibrary lib : libs)
            FBits = static_cast<uint16_t>(FBits | (1u << lib));
    }
    constexpr bool Contains(TFFLibrary lib) const { return (FBits >> lib) & 1u; }
    constexpr bool Empty() const { return FBits == 0; }

private:
    uint16_t FBits = 0;
};

// The sets the components ask for.
inline constexpr TFFLibraries ProbeLibraries{flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil};
inline constexpr TFFLibraries EngineLibraries{flAVCodec, flAVFilter, flAVFormat, flAVUtil,
                                               flSwScale, flMyUtil, flSwResample};
inline constexpr TFFLibraries PlayerLibraries{flAVCodec, flAVFormat, flAVUtil, flSwScale,
                                               flMyUtil, flSDL, flSwResample};

class TFFmpegLoader {
public:
    // The folder to load from (no trailing separator needed); empty: the
    // system's search only.
    void SetLibraryPath(const std::string& folder);
    std::string LibraryPath() const;

    // Loads and binds every library of a non-empty set in position order;
    // true when all are bound. On the first failure the libraries that this
    // request loaded are released again and LastErrMsg tells why.
    bool LoadLibs(TFFLibraries libs);
    bool LibsLoaded(TFFLibraries libs) const;
    // Releases one request for each library of the set; a library goes when
    // no request for it is left.
    void UnloadLibs(TFFLibraries libs);

    bool LoadLib(TFFLibrary lib);
    bool LibLoaded(TFFLibrary lib) const;
    void UnloadLib(TFFLibrary lib);

    // "libavcodec.so.59" and so on: the file of the library generation the
    // program was built for.
    static std::string LibFileName(TFFLibrary lib);

    std::string LastErrMsg() const;

private:
    struct TLibraryStatus {
        void* Module = nullptr;
        bool Bound = false;
        int Requests = 0;  // successful LoadLibs requests not yet released
    };

    bool LoadLibLocked(TFFLibrary lib);
    void UnloadLibLocked(TFFLibrary lib);

    mutable std::recursive_mutex FLock;
    std::string FLibraryPath;
    std::string FLastErrMsg;
    TLibraryStatus FStatus[FFLibraryCount];
};

// The single loader of the process.
TFFmpegLoader& FFLoader();

// Held around every codec open and close and every stream-information read,
// by every component: the library's codec opening is not safe to run
// concurrently.
std::mutex& CodecLock();

// CodecLock, held from LockCodecs until the object goes. Releasing it wakes a
// main thread that is waiting for it.
class TCodecLock {
public:
    explicit TCodecLock(std::unique_lock<std::mutex> lock) : FLock(std::move(lock)) {}
    ~TCodecLock();
    TCodecLock(TCodecLock&&) = default;
    TCodecLock& operator=(TCodecLock&&) = delete;
    bool Held() const { return FLock.owns_lock(); }

private:
    std::unique_lock<std::mutex> FLock;
};

// Takes CodecLock. On the registered main thread it serves SyncCall hand-overs
// while it waits: a worker may hold the lock while the library logs through
// the log sink, and the sink's delivery waits for the main thread. Every
// holder of the lock takes it here, on whatever thread it runs.
[[nodiscard]] TCodecLock LockCodecs();
