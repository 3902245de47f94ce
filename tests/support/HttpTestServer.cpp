/*
 * Serves canned answers from one background thread that takes connections strictly one after
 * another. Serve polls the listener and a pipe, and hands an accepted client to Answer, which
 * reads the request head, looks the path up in the route table and sends the reply; Stall then
 * holds the connection where the route asks for it. The pipe is the stop signal shared by Serve
 * and Stall: the destructor's byte is left unread, so it still wakes Serve after it has ended a
 * Stall. While one client is stalled, the next one waits unanswered.
 */
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind");
    }
    // The address was bound with port 0, so the kernel chose a free port; getsockname is what
    // reveals it.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

}  // namespace

HttpTestServer::HttpTestServer(std::map<std::string, Response> routes)
    : routes_(std::move(routes))
{
    listener_ = BindLoopback(port_);
    listen(listener_, 16);
    if (pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Started last, because Serve uses the listener and the pipe from its first pass.
    thread_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer()
{
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    shutdown(listener_, SHUT_RDWR);
    // The descriptors are closed only after the join, so the thread never polls a number that is
    // closed or already reused.
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int HttpTestServer::ClosedPort()
{
    int port = 0;
    close(BindLoopback(port));  // bound, never listening, then released
    return port;
}

void HttpTestServer::Serve()
{
    for (;;) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A timeout after 200 ms leaves both revents at zero and simply starts another pass.
        if (poll(waiting, 2, 200) < 0 || (waiting[0].revents & (POLLERR | POLLHUP | POLLNVAL)) || waiting[1].revents)
            return;
        if (!(waiting[0].revents & POLLIN))
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        Answer(client);
        close(client);
    }
}

void HttpTestServer::Answer(int client)
{
    std::string request;
    char buffer[1024];
    // The head may arrive in pieces, so reading goes on to the blank line; a client that closes
    // earlier is neither answered nor counted.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    ++requests_;
    // For "GET /zero HTTP/1.0" the first space is at 3 and the next at 9, so the path is the 5
    // characters from 4, "/zero".
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    const auto route = routes_.find(path);
    const Response response = route != routes_.end() ? route->second
                                                     : Response{404, "<html><body>Not found</body></html>", {}};
    if (response.silent) {
        Stall(client);
        return;
    }
    std::string reply = "HTTP/1.0 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    if (!response.location.empty())
        reply += "Location: " + response.location + "\r\n";
    // The full size is announced even for a stalling route: a body of 100000 bytes is announced as
    // such and 50000 are sent.
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += response.stall ? response.body.substr(0, response.body.size() / 2) : response.body;
    // send may take only part of the reply. MSG_NOSIGNAL turns a client that has gone into an
    // error instead of a SIGPIPE that would end the test program.
    for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
    if (response.stall)
        Stall(client);
}

void HttpTestServer::Stall(int client)
{
    // Until the server goes away; a client that gives up only ends the wait.
    pollfd waiting[2] = {{wake_[0], POLLIN, 0}, {client, POLLIN, 0}};
    for (;;) {
        if (poll(waiting, 2, -1) < 0 || waiting[0].revents)
            return;
        // Bytes that still arrive are read and dropped, as poll would otherwise return at once
        // again and again; end of stream or an error ends the wait.
        char buffer[256];
        if (waiting[1].revents && read(client, buffer, sizeof buffer) <= 0)
            return;
    }
}
