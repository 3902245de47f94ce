#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

// A failed HTTP fetch: "Cannot open internet", "Cannot open url '<url>'" or
// "Cannot read file".
class EGetURLException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace TInternetUtils {

struct TTimeouts {
    std::chrono::seconds connect{15};
    std::chrono::seconds total{60};
};

// Fetches an http or https address (the environment's proxy settings apply,
// caches are bypassed, redirects followed). Each 2048-byte block of the body
// counts up to its first zero byte. An answer with an HTTP error status is a
// failure to open the address.
std::string GetURLText(const std::string& url, const TTimeouts& timeouts = {});

// Fetches the address, then creates or overwrites `fileName` with the text; a
// failed fetch leaves an existing file alone.
void DownloadToFile(const std::string& url, const std::string& fileName, const TTimeouts& timeouts = {});

// The address up to and including its last "/", or all of it without one.
std::string URLFolder(const std::string& url);

}  // namespace TInternetUtils
