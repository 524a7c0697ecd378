// Frame level of the CTI wire protocol, server side: 0xFA 0xFC, type, 16-bit big-endian length, payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q5::sim {

enum class FrameType : uint8_t {
    Heartbeat = 0,
    Login = 1,
    Logout = 2,
    LoginOk = 3,
    LoginFail = 4,
    Data = 5,
};

constexpr uint8_t kFrameHead0 = 0xFA;
constexpr uint8_t kFrameHead1 = 0xFC;
constexpr size_t kFrameHeaderSize = 5;
constexpr size_t kLoginPayloadSize = 41;
constexpr size_t kLoginTextWidth = 20;

// Builds one frame; payloads longer than 65535 bytes cannot be framed and give an empty vector.
std::vector<uint8_t> BuildFrame(uint8_t type, const uint8_t* payload, size_t length);
std::vector<uint8_t> BuildFrame(FrameType type, const std::vector<uint8_t>& payload = {});

struct Frame {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

// Cuts a byte stream into frames. A bad header is reported once and the held bytes are dropped, so the
// stream can pick up again at the next chunk that starts a frame.
class FrameReader {
  public:
    void Feed(const uint8_t* data, size_t length);
    // Next complete frame, or nullopt when more bytes are needed or the header was bad (then *error is set).
    std::optional<Frame> Next(std::string* error);
    size_t Held() const { return buffer_.size() - start_; }
    void Clear();

  private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
};

struct LoginFrame {
    std::string user;      // up to the first NUL of its 20 bytes
    std::string password;  // same rule
    uint8_t loginType = 0;
};

// nullopt when the payload is not exactly 41 bytes.
std::optional<LoginFrame> ParseLoginFrame(const std::vector<uint8_t>& payload);

}  // namespace q5::sim
