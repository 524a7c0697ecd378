// A plain blocking-socket peer for the server tests: frames built and cut here by hand, so the tests do
// not lean on the server's own frame code.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/cti/Loopback.h"

namespace simcti_test {

using Bytes = std::vector<uint8_t>;

struct RawFrame {
    uint8_t type = 0;
    Bytes payload;
};

// High byte first: 3 becomes 00 00 00 03.
inline Bytes Big32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Fills with zeros up to width and cuts longer text. Text of exactly width bytes has no zero after
// it.
inline Bytes Padded(const std::string& text, size_t width) {
    Bytes out(text.begin(), text.end());
    out.resize(width, 0);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Two fixed bytes, the type, then the payload length high byte first: a 41-byte login has 00 29.
// The length field holds at most 65535.
inline Bytes FrameBytes(uint8_t type, const Bytes& payload) {
    Bytes out = {0xFA, 0xFC, type, uint8_t(payload.size() >> 8), uint8_t(payload.size() & 0xFF)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes LoginPayload(const std::string& user, const std::string& password, uint8_t type = 1) {
    return Cat({Padded(user, 20), Padded(password, 20), Bytes{type}});
}

// cmdDial as the client sends it: 0x12, sequence, line id i32, number text 20.
inline Bytes DialMessage(uint32_t seq, int32_t line, const std::string& phone) {
    return Cat({Bytes{0x12}, Big32(seq), Big32(uint32_t(line)), Padded(phone, 20)});
}

inline Bytes LineMessage(uint8_t id, uint32_t seq, int32_t line) {
    return Cat({Bytes{id}, Big32(seq), Big32(uint32_t(line))});
}

// at() throws on a message that is too short, so the test fails instead of reading past the end.
// The cast restores the sign: FF F9 is 65529 and becomes -7.
inline int16_t I16At(const Bytes& b, size_t at) {
    return int16_t((b.at(at) << 8) | b.at(at + 1));
}
// The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// does not fit a signed int.
inline int32_t I32At(const Bytes& b, size_t at) {
    return int32_t((uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) |
                   (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3));
}
// Stops at the first zero, the field's width or the end of the message. A message that is too
// short gives short or empty text, not an exception.
inline std::string TextAt(const Bytes& b, size_t at, size_t width) {
    std::string out;
    for (size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i)
        out += char(b[i]);
    return out;
}

// Owns one socket, which is why copying is ruled out: two copies would close the same descriptor.
// Bytes that do not yet make a whole frame wait in held_ between calls.
class RawClient {
  public:
    explicit RawClient(uint16_t port) {
        fd_ = q5::sim::ConnectToLoopback(port, 0, &error_);
        connected_ = error_ == 0;
    }
    ~RawClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    int ConnectError() const { return error_; }

    bool Send(const Bytes& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a
        // SIGPIPE that would end the test program. A partial write counts as failure as well.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool SendFrame(uint8_t type, const Bytes& payload = {}) { return Send(FrameBytes(type, payload)); }
    bool Login(const std::string& user, const std::string& password) {
        return SendFrame(1, LoginPayload(user, password));
    }

    // One recv with a deadline: the bytes, empty on timeout; sets closed() on an orderly close.
    Bytes ReadChunk(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        // The timeout must not be negative, as poll would then wait without limit; ReadFrame
        // checks its remaining time first.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return {};
        uint8_t chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // A reset, reported as an error, sets closed_ just as an orderly close does; WaitClosed
        // relies on this for both.
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        ++chunks_;
        return Bytes(chunk, chunk + n);
    }

    std::optional<RawFrame> ReadFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Held bytes are looked at before the deadline and closed_, so frames that arrived
            // ahead of a close are still handed out. Five bytes make a header; with 00 52 as its
            // length, 5 + 82 = 87 bytes are needed.
            if (held_.size() >= 5) {
                size_t length = (size_t(held_[3]) << 8) | held_[4];
                if (held_.size() >= 5 + length) {
                    RawFrame f{held_[2], Bytes(held_.begin() + 5, held_.begin() + 5 + long(length))};
                    held_.erase(held_.begin(), held_.begin() + 5 + long(length));
                    return f;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || closed_)
                return std::nullopt;
            Bytes chunk = ReadChunk(left);
            held_.insert(held_.end(), chunk.begin(), chunk.end());
        }
    }

    // Next data frame's payload (skipping heartbeats and login answers).
    std::optional<Bytes> ReadMessage(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Skipped frames use up the same deadline, so a stream of heartbeats cannot stretch
            // the wait.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto frame = ReadFrame(left);
            if (!frame)
                return std::nullopt;
            if (frame->type == 5)
                return frame->payload;
        }
    }

    // True when the server closed the connection within the timeout.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_ && std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            Bytes chunk = ReadChunk(left);
            // A close is seen after the data ahead of it has been read, so the loop keeps reading
            // and saves the bytes for later ReadFrame calls.
            held_.insert(held_.end(), chunk.begin(), chunk.end());
        }
        return closed_;
    }

    const Bytes& Held() const { return held_; }
    int Chunks() const { return chunks_; }
    bool Closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    int error_ = 0;
    bool closed_ = false;
    int chunks_ = 0;
    Bytes held_;
};

}  // namespace simcti_test
