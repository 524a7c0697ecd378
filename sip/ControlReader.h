// baresip's control stream as it arrives: netstrings ("12:{...},") of JSON objects. Every message
// is bounded: a longer one is skipped as it passes, never held; a broken frame is reported and the
// reading finds the next one; a message that is no JSON object is reported and dropped. Nothing
// here ends the stream: the agent behind it keeps running.
#pragma once

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>

namespace q5sip {

class ControlReader {
  public:
    static constexpr size_t kMaxMessage = 64 * 1024;

    struct Sink {
        std::function<void(const QJsonObject&)> message;
        std::function<void(const std::string&)> problem;  // what was wrong with the stream
    };

    // `codePage`: what a string that is no UTF-8 is read in.
    ControlReader(Sink sink, QString codePage);

    void Feed(const char* data, size_t size);
    // The memory held for the message being read: never more than kMaxMessage.
    size_t HeldBytes() const { return payload_.capacity(); }

  private:
    enum class State {
        Length,   // the digits before ':'
        Payload,  // `expected_` bytes into payload_
        Skip,     // `expected_` bytes of an over-long message, dropped as they pass
        Comma,    // the ',' that closes a message
        Resync,   // out of step: up to and including the next ','
    };

    void TakeLength(char c);
    void TakeComma(char c);
    void OutOfStep(const std::string& why);
    void Deliver();

    Sink sink_;
    QString codePage_;
    State state_ = State::Length;
    size_t digits_ = 0;
    size_t expected_ = 0;
    bool skipped_ = false;    // the message before the comma was over-long
    bool outOfStep_ = false;  // since the last message read whole
    std::string payload_;
};

// "12:{...},": the netstring framing of one control message.
std::string Netstring(const std::string& payload);

}  // namespace q5sip
