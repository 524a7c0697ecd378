// CCtiCodec: numbers and sends the client's requests as FT_DATA frames, and turns every received message
// into a zeroed 1044-byte host-order record for the client's delivery callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/text/CodePage.h"
#include "link/CtiCatalogue.h"
#include "link/CtiRecords.h"
#include "link/LinkResult.h"

namespace q5::link {

class CTCPClientHdl;
class CCtiClient;

class CCtiCodec {
  public:
    void Attach(CTCPClientHdl* link, CCtiClient* client);
    void Detach();

    // Writes the request into out (row.length bytes) with the next sequence number; the arguments fill
    // the row's fields in order.
    void Encode(const RequestSpec& row, std::span<const FieldArg> args, uint8_t* out);
    void Encode(const RequestSpec& row, std::initializer_list<FieldArg> args, uint8_t* out) {
        Encode(row, std::span(args.begin(), args.size()), out);
    }
    // Ok handed to the link; Refused detached, or refused by the link.
    LinkResult Send(const uint8_t* message, uint32_t length);
    LinkResult SendRequest(const RequestSpec& row, std::span<const FieldArg> args);
    LinkResult SendRequest(const RequestSpec& row, std::initializer_list<FieldArg> args) {
        return SendRequest(row, std::span(args.begin(), args.size()));
    }

    // Network thread (timer thread for a keep-alive time-out): convert and deliver, with no lock held.
    void Receive(const uint8_t* payload, size_t length);
    // After a group of Receive calls, on the same thread.
    void ReceiveDone();

    void SetCodePage(base::CodePage page) { codePage_ = page; }
    void SetSequence(uint32_t value) { sequence_ = value; }

  private:
    uint32_t NextSequence();

    std::atomic<uint32_t> sequence_{0};
    std::atomic<CTCPClientHdl*> link_{nullptr};
    std::atomic<CCtiClient*> client_{nullptr};
    base::CodePage codePage_;
};

}  // namespace q5::link
