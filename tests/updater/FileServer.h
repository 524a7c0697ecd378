#pragma once

#include <httplib.h>

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace upgrade::test {

// How the server answers one path.
struct Served {
    QByteArray body;
    int status = 200;
    // Content-Length when it must differ from the body: a longer one makes a truncated body.
    std::optional<size_t> declaredLength;
    bool chunked = false;  // no Content-Length at all
    // The server stops after this many body bytes until release() (goes on) or goAway() (drops
    // the connection and stops listening).
    std::optional<size_t> holdAfter;
    // With a 3xx status: where the answer sends the client.
    std::string location;
    // An answer that never ends: the body sent again and again, `pause` between two sendings.
    bool endless = false;
    // Of an answer that ends: a pause makes it trickle, a few bytes after each pause.
    std::chrono::milliseconds pause{0};
};

// A real HTTP server on 127.0.0.1 and an ephemeral port, serving files from memory.
class FileServer {
  public:
    // Plain HTTP, or HTTPS with this PEM certificate and key.
    FileServer(const std::string& certFile = {}, const std::string& keyFile = {});
    ~FileServer();

    int port() const { return port_; }
    void serve(const std::string& path, Served file);
    // How paths that nothing is served at are answered (default: 404).
    void serveUnknown(Served file);
    int requests(const std::string& path) const;
    // Body bytes handed to the socket for answers to this path.
    size_t bytesSent(const std::string& path) const;
    bool holding() const;
    void release();
    void goAway();

  private:
    void answer(const httplib::Request& request, httplib::Response& response);
    bool provide(const Served& file, size_t offset, size_t length, httplib::DataSink& sink);
    bool provideForEver(const Served& file, const std::string& path, httplib::DataSink& sink);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Served> files_;
    std::optional<Served> unknown_;
    std::map<std::string, int> requests_;
    std::map<std::string, size_t> bytesSent_;
    bool released_ = false;
    bool gone_ = false;
    int holding_ = 0;
};

}  // namespace upgrade::test
