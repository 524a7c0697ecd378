/*
 * Cuts a byte stream into netstring messages. Feed runs a state machine whose whole progress is
 * kept in members, so a frame may be split anywhere between two calls. A payload is parsed only
 * after its closing comma, and messages and problems reach the sink from inside Feed. After a
 * framing error, bytes are dropped up to the next comma and a new length is expected there.
 */
#include "sip/ControlReader.h"

#include <algorithm>

#include "sip/ControlJson.h"

namespace q5sip {

namespace {

// Ten digits already say more than any bound we keep.
constexpr size_t kMaxDigits = 10;

}  // namespace

// The length counts bytes, not characters: {} becomes "2:{},".
std::string Netstring(const std::string& payload) {
    return std::to_string(payload.size()) + ":" + payload + ",";
}

ControlReader::ControlReader(Sink sink, QString codePage)
    : sink_(std::move(sink)), codePage_(std::move(codePage)) {}

void ControlReader::Feed(const char* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        switch (state_) {
            case State::Length:
                TakeLength(data[at++]);
                break;
            case State::Payload:
            case State::Skip: {
                // Takes up to the end of the message or of this piece, whichever comes first: with
                // 12 bytes expected and 5 here, 7 stay expected for the next call.
                const size_t n = std::min(expected_, size - at);
                if (state_ == State::Payload)
                    payload_.append(data + at, n);
                at += n;
                expected_ -= n;
                if (expected_ == 0)
                    state_ = State::Comma;
                break;
            }
            case State::Comma:
                TakeComma(data[at++]);
                break;
            case State::Resync:
                if (data[at++] == ',') {
                    state_ = State::Length;
                    digits_ = expected_ = 0;
                }
                break;
        }
    }
}

void ControlReader::TakeLength(char c) {
    // An eleventh digit falls through to the check for ':' and counts as out of step, which keeps
    // expected_ below ten to the tenth.
    if (c >= '0' && c <= '9' && digits_ < kMaxDigits) {
        expected_ = expected_ * 10 + static_cast<size_t>(c - '0');
        ++digits_;
        return;
    }
    if (c != ':' || digits_ == 0) {
        OutOfStep(std::string("bad netstring length at '") +
                  (c >= 0x20 && c < 0x7F ? std::string(1, c) : "?") + "'");
        return;
    }
    payload_.clear();
    skipped_ = expected_ > kMaxMessage;
    if (skipped_ && sink_.problem)
        sink_.problem("message of " + std::to_string(expected_) + " bytes is over the bound of " +
                      std::to_string(kMaxMessage) + ": skipped");
    state_ = expected_ == 0 ? State::Comma : skipped_ ? State::Skip : State::Payload;
}

void ControlReader::TakeComma(char c) {
    if (c != ',') {
        OutOfStep("a message not closed by ','");
        return;
    }
    // Reset before the sink is called, so the reader already stands at the next frame by then.
    state_ = State::Length;
    digits_ = expected_ = 0;
    if (!skipped_)
        Deliver();
}

void ControlReader::Deliver() {
    std::optional<QJsonObject> message = ReadControlObject(payload_, codePage_);
    payload_.clear();
    if (!message) {
        if (sink_.problem)
            sink_.problem("a message that is no JSON object: dropped");
        return;
    }
    // Only a message that parsed ends the silence about lost step; a skipped or malformed one does
    // not.
    outOfStep_ = false;
    if (sink_.message)
        sink_.message(*message);
}

void ControlReader::OutOfStep(const std::string& why) {
    // Once per loss of step: the commas inside the lost message may mislead the search again.
    if (!outOfStep_ && sink_.problem)
        sink_.problem(why + ": reading on from the next ','");
    outOfStep_ = true;
    payload_.clear();
    state_ = State::Resync;
}

}  // namespace q5sip
