#include "link/CtiCodec.h"

#include <algorithm>
#include <cstring>

#include "link/CtiClient.h"
#include "link/TcpClientHdl.h"

namespace q5::link {

namespace {

// Stores the low `width` bytes, most significant first, and drops higher bits: 0x0102 with width 4
// becomes 00 00 01 02.
void PutBig(uint8_t* at, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

void CCtiCodec::Attach(CTCPClientHdl* link, CCtiClient* client) {
    link_ = link;
    client_ = client;
}

void CCtiCodec::Detach() {
    link_ = nullptr;
    client_ = nullptr;
}

uint32_t CCtiCodec::NextSequence() {
    // 0 is never sent: the counter runs 1 .. 0xFFFFFFFF, then 1 again.
    uint32_t next = sequence_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (next == 0)
        next = sequence_.fetch_add(1, std::memory_order_relaxed) + 1;
    return next;
}

void CCtiCodec::Encode(const RequestSpec& row, std::span<const FieldArg> args, uint8_t* out) {
    std::memset(out, 0, row.length);
    out[0] = row.id;
    PutBig(out + 1, NextSequence(), 4);
    auto arg = args.begin();
    for (const FieldSpec& field : row.fields) {
        if (field.kind == FieldKind::None)
            break;
        uint8_t* at = out + field.offset;
        if (field.kind == FieldKind::Fixed32 || field.kind == FieldKind::Fixed16) {
            PutBig(at, field.fixed, field.width);
            continue;
        }
        const FieldArg value = arg != args.end() ? *arg++ : FieldArg(nullptr);
        switch (field.kind) {
            case FieldKind::I16:
                PutBig(at, static_cast<uint64_t>(static_cast<int16_t>(value.number)), 2);
                break;
            case FieldKind::I32:
                PutBig(at, static_cast<uint64_t>(static_cast<int32_t>(value.number)), 4);
                break;
            case FieldKind::U8:
                *at = static_cast<uint8_t>(value.number);
                break;
            case FieldKind::Text:
                std::memcpy(at, value.text != nullptr ? value.text : "",
                            codePage_.CutLength(value.text, field.width));
                break;
            case FieldKind::TextTerm:
                std::memcpy(at, value.text != nullptr ? value.text : "",
                            codePage_.CutLength(value.text, field.width - 1u));
                break;
            case FieldKind::None:
            case FieldKind::Fixed32:
            case FieldKind::Fixed16:
                break;
        }
    }
}

LinkResult CCtiCodec::Send(const uint8_t* message, uint32_t length) {
    CTCPClientHdl* link = link_.load();
    if (link == nullptr)
        return LinkResult::Refused;
    return link->SendFrame(message, length, FT_DATA);
}

LinkResult CCtiCodec::SendRequest(const RequestSpec& row, std::span<const FieldArg> args) {
    if (link_.load() == nullptr)
        return LinkResult::Refused;
    uint8_t message[512];
    Encode(row, args, message);
    return Send(message, row.length);
}

void CCtiCodec::Receive(const uint8_t* payload, size_t length) {
    if (payload == nullptr)
        return;
    uint8_t record[kRecordSize] = {};
    // A longer payload is cut and a shorter one keeps its zero tail: 200 bytes leave 844 zeros.
    std::memcpy(record, payload, std::min(length, kRecordSize));
    ConvertToHost(record, kRecordSize);
    CCtiClient* client = client_.load();
    if (client != nullptr)
        client->Deliver(record);
}

void CCtiCodec::ReceiveDone() {
    CCtiClient* client = client_.load();
    if (client != nullptr)
        client->DeliveriesDone();
}

}  // namespace q5::link
