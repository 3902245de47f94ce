#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

// A tiny HTTP/1.0 server on 127.0.0.1 with fixed answers per path, for tests
// of the program's web fetches. Unknown paths answer 404 with a page.
class HttpTestServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string location;  // for redirects
        // A server that hangs: it sends the headers (announcing `body`) and
        // the first half of the body, then holds the connection open until
        // the server goes away.
        bool stall = false;
        // A server that goes quiet: it takes the request and sends nothing
        // at all, holding the connection as a stalled one.
        bool silent = false;
    };

    explicit HttpTestServer(std::map<std::string, Response> routes);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort();

    // How many requests have arrived so far (any path).
    int Requests() const { return requests_.load(); }

private:
    void Serve();
    void Answer(int client);
    void Stall(int client);

    std::map<std::string, Response> routes_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // written to when the server goes away
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};
