/*
 * Runs an HTTP or HTTPS server on its own thread and answers each request from in-memory
 * descriptions that the owner can change while it runs. A request is counted, matched to a
 * description, and then answered with a 404, a redirect, or a body produced piece by piece through
 * callbacks. One mutex guards the descriptions, counters and flags shared with the handler
 * threads. One condition variable wakes callbacks that are held or pausing, so shutdown must set
 * its flag before it joins the thread.
 */
#include "FileServer.h"

#include <stdexcept>

namespace upgrade::test {

FileServer::FileServer(const std::string& certFile, const std::string& keyFile)
    : server_(certFile.empty() ? std::make_unique<httplib::Server>()
                               : std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())) {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
    // Binding happens before the thread starts, so the port is known when the constructor returns,
    // and a failed bind throws with no thread to join.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FileServer::~FileServer() {
    goAway();
}

void FileServer::serve(const std::string& path, Served file) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(file);
}

void FileServer::serveUnknown(Served file) {
    std::lock_guard lock(mutex_);
    unknown_ = std::move(file);
}

size_t FileServer::bytesSent(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = bytesSent_.find(path);
    return found == bytesSent_.end() ? 0 : found->second;
}

int FileServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

bool FileServer::holding() const {
    std::lock_guard lock(mutex_);
    return holding_ > 0;
}

// The flag is never reset: after one call, later answers pass their hold point without waiting.
void FileServer::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void FileServer::goAway() {
    {
        // Callbacks waiting on the condition must see the flag first, or the join below could wait
        // for them forever. The lock ends before the join because they need the mutex to wake.
        std::lock_guard lock(mutex_);
        gone_ = true;
        changed_.notify_all();
    }
    server_->stop();
    // The check allows a second call, such as the destructor's after an explicit shutdown.
    if (thread_.joinable())
        thread_.join();
}

void FileServer::answer(const httplib::Request& request, httplib::Response& response) {
    std::optional<Served> file;
    {
        std::lock_guard lock(mutex_);
        // Counted before the lookup, so requests that end in a 404 count too.
        ++requests_[request.path];
        if (const auto found = files_.find(request.path); found != files_.end())
            file = found->second;
        else
            file = unknown_;
    }
    if (!file) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    if (!file->location.empty()) {
        response.set_redirect(file->location, file->status);
        return;
    }
    response.status = file->status;
    // The callbacks run after this method returns, so they share ownership of this copy; a later
    // serve() for the same path does not alter an answer under way.
    const auto shared = std::make_shared<Served>(std::move(*file));
    if (shared->endless) {
        response.set_chunked_content_provider(
            "text/plain", [this, shared, path = request.path](size_t, httplib::DataSink& sink) {
                return provideForEver(*shared, path, sink);
            });
        return;
    }
    if (shared->chunked) {
        response.set_chunked_content_provider(
            "application/octet-stream", [shared](size_t offset, httplib::DataSink& sink) {
                const size_t size = static_cast<size_t>(shared->body.size());
                const size_t piece = std::min<size_t>(64 * 1024, size - offset);
                if (!sink.write(shared->body.constData() + offset, piece))
                    return false;
                if (offset + piece >= size)
                    sink.done();
                return true;
            });
        return;
    }
    const size_t length = shared->declaredLength.value_or(shared->body.size());
    response.set_content_provider(length, "application/octet-stream",
                                  [this, shared](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return provide(*shared, offset, length, sink);
                                  });
}

bool FileServer::provide(const Served& file, size_t offset, size_t length, httplib::DataSink& sink) {
    const size_t bodySize = static_cast<size_t>(file.body.size());
    if (file.holdAfter && offset >= *file.holdAfter) {
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.wait(lock, [this] { return released_ || gone_; });
        --holding_;
        if (gone_)
            return false;
    }
    // A body shorter than its Content-Length: drop the connection where the bytes run out.
    if (offset >= bodySize)
        return false;
    size_t piece = std::min<size_t>({length, bodySize - offset, 64 * 1024});
    // Ends the piece exactly at the hold point, so the next call starts there and waits. With a
    // 100-byte body and a hold after 40, the pieces are 40 and, once released, 60.
    if (file.holdAfter && offset < *file.holdAfter)
        piece = std::min(piece, *file.holdAfter - offset);
    if (file.pause.count() > 0) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, file.pause, [this] { return gone_; }))
            return false;
        // A 40-byte body goes out as 16, 16 and 8 bytes, with a pause before each.
        piece = std::min<size_t>(piece, 16);
    }
    return sink.write(file.body.constData() + offset, piece);
}

bool FileServer::provideForEver(const Served& file, const std::string& path, httplib::DataSink& sink) {
    {
        std::unique_lock lock(mutex_);
        // True only on shutdown; a timeout means the pause has passed and the body is due again.
        if (changed_.wait_for(lock, file.pause, [this] { return gone_; }))
            return false;
    }
    // Written without the lock, so a slow client cannot block other requests; the bytes are added
    // only after the write succeeds.
    if (!sink.write(file.body.constData(), static_cast<size_t>(file.body.size())))
        return false;
    std::lock_guard lock(mutex_);
    bytesSent_[path] += static_cast<size_t>(file.body.size());
    return true;
}

}  // namespace upgrade::test
