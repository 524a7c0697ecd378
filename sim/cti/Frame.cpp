/*
 * Builds frames and cuts a received byte stream back into them. A frame is two fixed bytes, a
 * type, a two-byte big-endian payload length and the payload. FrameReader collects whatever pieces
 * arrive through Feed, and Next takes out one complete frame at a time, so a caller repeats Next
 * until it gives nothing. The payload of a login frame can then be split into its fixed-width
 * parts.
 */
#include "sim/cti/Frame.h"

#include <cstdio>
#include <cstring>

namespace q5::sim {

// A payload above 65535 bytes does not fit the length field and gives an empty vector. A length of
// 300 is written as 01 2C.
std::vector<uint8_t> BuildFrame(uint8_t type, const uint8_t* payload, size_t length) {
    if (length > 0xFFFF)
        return {};
    std::vector<uint8_t> frame(kFrameHeaderSize + length);
    frame[0] = kFrameHead0;
    frame[1] = kFrameHead1;
    frame[2] = type;
    frame[3] = static_cast<uint8_t>(length >> 8);
    frame[4] = static_cast<uint8_t>(length & 0xFF);
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length > 0)
        std::memcpy(frame.data() + kFrameHeaderSize, payload, length);
    return frame;
}

std::vector<uint8_t> BuildFrame(FrameType type, const std::vector<uint8_t>& payload) {
    return BuildFrame(static_cast<uint8_t>(type), payload.data(), payload.size());
}

void FrameReader::Feed(const uint8_t* data, size_t length) {
    // Compact before growing so a long-lived connection does not accumulate consumed bytes.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096) {
        // Moving the rest only after more than 4096 consumed bytes avoids shifting the buffer on
        // each small read.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

// An empty result means either that more bytes are needed or that the header was bad; only the
// second sets *error.
std::optional<Frame> FrameReader::Next(std::string* error) {
    if (Held() < kFrameHeaderSize)
        return std::nullopt;
    const uint8_t* head = buffer_.data() + start_;
    if (head[0] != kFrameHead0 || head[1] != kFrameHead1 || head[2] > static_cast<uint8_t>(FrameType::Data)) {
        if (error) {
            char text[96];
            std::snprintf(text, sizeof text, "bad frame header %02X %02X %02X, %zu bytes dropped", head[0],
                          head[1], head[2], Held());
            *error = text;
        }
        // Drops everything held, including later frames, since a broken header leaves no known
        // place to resume. The text above is made first because it reads the buffer.
        Clear();
        return std::nullopt;
    }
    size_t length = (static_cast<size_t>(head[3]) << 8) | head[4];
    // start_ has not moved yet, so the next call reads the same header again once more bytes are
    // in.
    if (Held() < kFrameHeaderSize + length)
        return std::nullopt;
    Frame frame;
    frame.type = head[2];
    frame.payload.assign(head + kFrameHeaderSize, head + kFrameHeaderSize + length);
    start_ += kFrameHeaderSize + length;
    return frame;
}

void FrameReader::Clear() {
    buffer_.clear();
    start_ = 0;
}

namespace {
// Stops at the first NUL or at the full width, so a field filled to its end needs no terminator.
std::string FixedText(const uint8_t* bytes, size_t width) {
    size_t n = 0;
    while (n < width && bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}
}  // namespace

// The size must match exactly; the fixed offsets below rely on it.
std::optional<LoginFrame> ParseLoginFrame(const std::vector<uint8_t>& payload) {
    if (payload.size() != kLoginPayloadSize)
        return std::nullopt;
    LoginFrame login;
    login.user = FixedText(payload.data(), kLoginTextWidth);
    login.password = FixedText(payload.data() + kLoginTextWidth, kLoginTextWidth);
    login.loginType = payload[2 * kLoginTextWidth];
    return login;
}

}  // namespace q5::sim
