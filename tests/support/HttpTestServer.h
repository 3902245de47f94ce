#pragma once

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
    };

    explicit HttpTestServer(std::map<std::string, Response> routes);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort();

private:
    void Serve();
    void Answer(int client);

    std::map<std::string, Response> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};
