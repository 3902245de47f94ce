/*
 * Fetches a web page into memory with libcurl and returns it as text or writes it to a file.
 * GetURLText sets up one easy handle, Perform drives it, AppendBody gathers the bytes in a
 * Transfer, and BodyText turns them into the result. DownloadToFile passes that on to
 * WriteFileAtomically. Failures of the transfer, the server's status and the file are all reported
 * as EGetURLException. Fetches share libcurl's global set-up, made by the first one.
 */
#include "util/InternetUtils.h"

#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace TInternetUtils {
namespace {

constexpr size_t kBlockSize = 2048;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// What curl hands back to AppendBody through its untyped pointer. It must outlive the transfer.
struct Transfer {
    std::string body;
    TFetchLimits limits;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    auto* transfer = static_cast<Transfer*>(target);
    const size_t length = size * count;
    // The bound is tested before appending, and 0 means none. With 100 allowed and 80 held, a
    // piece of 30 ends the transfer and none of it is kept; a piece of 20 still fits.
    if (transfer->limits.maxBytes != 0 && transfer->body.size() + length > transfer->limits.maxBytes)
        return CURL_WRITEFUNC_ERROR;  // ends the transfer as a write error
    transfer->body.append(data, length);
    return length;
}

// How long the transfer waits for the network before it looks at the cancel
// flag again.
constexpr int kCancelPollMs = 50;

// Runs the transfer on a multi handle of its own, so that a cancel flag is
// seen within a poll interval even while the server sends nothing.
CURLcode Perform(CURL* handle, const std::atomic<bool>* cancel)
{
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // The result when the cancel flag ends the loop. A flag set before the start means that
    // nothing is sent.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!(cancel && cancel->load())) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // No running transfer means that this one has ended, well or badly; its own result waits
        // in the message queue.
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
            break;
        }
        // Returns early when the network has something, so the interval delays a cancel and not
        // the data. Without the wait the loop would spin.
        curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr);
    }
    // The handle has to leave before the multi handle is cleaned up. The result is a copy by now,
    // since removal makes the message invalid.
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

// The body as text: each block of 2048 bytes up to its first zero byte.
std::string BodyText(const std::string& body)
{
    std::string text;
    text.reserve(body.size());
    // A body of 5000 bytes has blocks at 0, 2048 and 4096, the last of 904 bytes. A zero byte at
    // 2100 drops the text from there to 4095, and reading goes on at 4096.
    for (size_t at = 0; at < body.size(); at += kBlockSize) {
        const size_t length = std::min(kBlockSize, body.size() - at);
        const void* zero = std::memchr(body.data() + at, '\0', length);
        text.append(body.data() + at, zero ? static_cast<size_t>(static_cast<const char*>(zero) - (body.data() + at)) : length);
    }
    return text;
}

}  // namespace

std::string GetURLText(const std::string& url, const TTimeouts& timeouts, const TFetchLimits& limits)
{
    // Built by the first call; C++ lets other threads wait until that is done, so curl is
    // initialised once.
    static CurlGlobal global;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw EGetURLException("Cannot open internet");

    Transfer transfer{{}, limits};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // curl keeps just the pointer to the list, so the list must live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Application");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    // Addresses may come from downloaded news: only web protocols are fetched.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // curl reads these times as whole seconds.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeouts.total.count()));
    // A server that stops sending ends the fetch long before the total time.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.silence.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    if (limits.maxBytes != 0)  // an announced length above the bound fails before the body comes
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));

    // A length that the server does not announce slips past the size option; AppendBody then holds
    // the bound while the data comes.
    const CURLcode rc = Perform(handle, limits.cancel);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Status 0 means that no response arrived, so the address is to blame. With a status, the
    // transfer broke off later, by a timeout, a cancel or the size bound.
    if (rc != CURLE_OK && status == 0)
        throw EGetURLException(FormatText("Cannot open url '%s'", url.c_str()));
    if (rc != CURLE_OK)
        throw EGetURLException("Cannot read file");
    // To curl an error page is a successful transfer, so the status has to be looked at
    // separately.
    if (status >= 400)
        throw EGetURLException(FormatText("Cannot open url '%s'", url.c_str()));
    return BodyText(transfer.body);
}

// The whole text is in memory before the file is touched, so a failed fetch leaves an existing
// file as it was. It is meant for text: BodyText has already cut blocks at zero bytes.
void DownloadToFile(const std::string& url, const std::string& fileName, const TTimeouts& timeouts,
                    const TFetchLimits& limits)
{
    const std::string text = GetURLText(url, timeouts, limits);
    if (!TFileUtils::WriteFileAtomically(fileName, text))
        throw EGetURLException(FormatText("Cannot create file '%s'", fileName.c_str()));
}

// A relative address has no scheme and fails, as does one without a host.
bool IsWebAddress(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

// Keeps the last slash, so that a relative name can be appended: "a/b.html" gives "a/". Text
// without a slash comes back whole, unlike with ExtractFilePath.
std::string URLFolder(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(0, slash + 1);
}

}  // namespace TInternetUtils
