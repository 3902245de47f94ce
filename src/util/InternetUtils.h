#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

// A failed HTTP fetch: "Cannot open internet", "Cannot open url '<url>'" or
// "Cannot read file".
class EGetURLException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace TInternetUtils {

// `silence`: a fetch that receives nothing for so long fails, however much
// of the total time is left.
struct TTimeouts {
    std::chrono::seconds connect{15};
    std::chrono::seconds total{60};
    std::chrono::seconds silence{15};
};

// Bounds of one fetch beyond its time: a body larger than `maxBytes` (0: no
// bound) is a failure to read, and a fetch whose `cancel` flag becomes true
// gives up within a twentieth of a second (a worker that is told to stop, a
// user who cancels).
struct TFetchLimits {
    size_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
};

// Fetches an http or https address (the environment's proxy settings apply,
// caches are bypassed, redirects followed). Each 2048-byte block of the body
// counts up to its first zero byte. An answer with an HTTP error status is a
// failure to open the address.
std::string GetURLText(const std::string& url, const TTimeouts& timeouts = {}, const TFetchLimits& limits = {});

// Fetches the address, then creates or overwrites `fileName` with the text
// (through a temporary file, so that the target is never left half written);
// a failed fetch leaves an existing file alone.
void DownloadToFile(const std::string& url, const std::string& fileName, const TTimeouts& timeouts = {},
                    const TFetchLimits& limits = {});

// True for an absolute http or https address with a host: the only kind of
// address that the program fetches or opens when it comes from the network.
bool IsWebAddress(const std::string& url);

// The address up to and including its last "/", or all of it without one.
std::string URLFolder(const std::string& url);

}  // namespace TInternetUtils
