// What the server sends on command and how it distorts what it sends: silence, refusing new
// connections, closing or resetting them, garbage, frames split into pieces or delayed, floods.
#include <algorithm>

#include "sim/cti/EventEncoder.h"
#include "sim/cti/ServerImpl.h"

namespace q5::sim {

namespace {

// Compared before appending, so a shared buffer may end up larger than this by one write.
constexpr size_t kCoalesceLimit = 64 * 1024;

// A counter cut to a numeric field of 1 to 4 bytes.
int64_t CutToWidth(int value, int width) {
    // Keeps the low bytes, so the counter wraps: 300 in a one-byte field becomes 300 - 256 = 44.
    return static_cast<int64_t>(static_cast<uint64_t>(value) & ((uint64_t{1} << (width * 8)) - 1));
}

}  // namespace

// Only queues the bytes on the connection. Each queue entry carries its own release time and the
// gap to keep after it, which is how delay and splitting are expressed.
void CtiServer::Impl::Write(Connection& c, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return;
    // Taken once per call, so all pieces of a split write share one release time and only the gap
    // sets them apart.
    auto release = SimClock::now() + std::chrono::milliseconds(delayMs);
    if (split.empty()) {
        // Plain writes share one buffer so a flood costs few system calls.
        if (delayMs == 0 && !c.out.empty() && c.out.back().gapAfterMs == 0 && c.out.back().sent == 0 &&
            c.out.back().bytes.size() < kCoalesceLimit) {
            // Joining is limited to a tail entry that is wholly unsent and has no gap. The new
            // bytes take over that entry's release time, so after a delay is switched off they
            // still leave behind the earlier data and in order.
            c.out.back().bytes.insert(c.out.back().bytes.end(), bytes.begin(), bytes.end());
        } else {
            c.out.push_back({bytes, 0, release, 0});
        }
        return;
    }
    size_t at = 0;
    for (size_t piece = 0; at < bytes.size(); ++piece) {
        // Sizes {1, 3} cut 10 bytes into 1, 3, 3, 3. A size of 0 counts as 1, because an empty
        // piece would never move the loop forward.
        size_t size = std::max<size_t>(1, split[std::min(piece, split.size() - 1)]);
        size = std::min(size, bytes.size() - at);
        c.out.push_back({{bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + size)},
                         0,
                         release,
                         splitGapMs});
        at += size;
    }
}

void CtiServer::Impl::WriteFrame(Connection& c, FrameType type, const std::vector<uint8_t>& payload) {
    Write(c, BuildFrame(type, payload));
}

// One counter serves all connections. It skips 0 when it wraps, so 0xFFFFFFFF is followed by 1.
uint32_t CtiServer::Impl::NextSeq() {
    if (++serverSeq == 0)
        ++serverSeq;
    return serverSeq;
}

// Takes the fields by value because it may append to them. A seq given by the caller wins;
// otherwise the next number is drawn here, before encoding, so each receiver of the same event
// gets a different one.
SimResult CtiServer::Impl::WriteEvent(Connection& c, const MessageSpec& spec, FieldValues fields) {
    if (FindField(spec, "seq") && !FindValue(fields, "seq"))
        fields.emplace_back("seq", int64_t{NextSeq()});
    std::string error;
    std::vector<uint8_t> message = EventEncoder::Encode(spec, fields, &error);
    if (message.empty())
        return SimResult::Fail(error);
    WriteFrame(c, FrameType::Data, message);
    return SimResult::Ok();
}

void CtiServer::SetSilent(bool silent) {
    impl_->Run([&] { impl_->silent = silent; });
}

// Asking for the current state does nothing and succeeds. On a server that is not running, turning
// refusal off only changes the flag.
SimResult CtiServer::SetRefuse(bool refuse) {
    return impl_->RunResult([&] {
        Impl& s = *impl_;
        if (refuse == s.refuse)
            return SimResult::Ok();
        if (refuse) {
            s.CloseListener();
            s.refuse = true;
            return SimResult::Ok();
        }
        if (s.running) {
            // The stored port is used again so that clients find the server where it was. If this
            // fails, refuse stays true and a later call can try again.
            SimResult reopened = s.OpenListener(s.port);
            if (!reopened)
                return reopened;
        }
        s.refuse = false;
        return SimResult::Ok();
    });
}

void CtiServer::CloseAll(bool reset) {
    impl_->Run([&] { impl_->CloseAllConnections(reset); });
}

// The bytes pass through Write, so the split and delay settings apply to them as well.
SimResult CtiServer::SendGarbage(const std::vector<uint8_t>& bytes, const std::string& to) {
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) {
            impl_->Write(c, bytes);
            return SimResult::Ok();
        });
    });
}

void CtiServer::SetSplit(std::vector<size_t> chunkSizes, int gapMs) {
    impl_->Run([&] {
        impl_->split = std::move(chunkSizes);
        impl_->splitGapMs = std::max(gapMs, 0);
    });
}

void CtiServer::SetDelay(int ms) {
    impl_->Run([&] { impl_->delayMs = std::max(ms, 0); });
}

SimResult CtiServer::SendEvent(const std::string& nameOrId, const FieldValues& fields,
                               const std::string& to) {
    const MessageSpec* spec = FindEvent(nameOrId);
    if (!spec)
        return SimResult::Fail("unknown message " + nameOrId);
    std::string error;
    // A trial run whose bytes are dropped: it reports a bad field before any connection is
    // touched. The real encoding happens per receiver in WriteEvent, which adds the sequence
    // number.
    if (EventEncoder::Encode(*spec, fields, &error).empty())
        return SimResult::Fail(error);
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) { return impl_->WriteEvent(c, *spec, fields); });
    });
}

SimResult CtiServer::SendData(const std::vector<uint8_t>& payload, const std::string& to) {
    return SendFrame(static_cast<uint8_t>(FrameType::Data), payload, to);
}

// The type is a raw byte, so values outside FrameType can be sent too. BuildFrame gives an empty
// result only for an oversized payload, hence the single error text.
SimResult CtiServer::SendFrame(uint8_t type, const std::vector<uint8_t>& payload, const std::string& to) {
    std::vector<uint8_t> frame = BuildFrame(type, payload.data(), payload.size());
    if (frame.empty())
        return SimResult::Fail("payload longer than 65535 bytes");
    return SendGarbage(frame, to);
}

SimResult CtiServer::DisconnectPbx(const std::string& to) {
    return SendEvent("SVR_MT_DISCONNECT_PBX", {}, to);
}

SimResult CtiServer::ReconnectPbx(const std::string& to) {
    return SendEvent("SVR_MT_RECONNECTED_PBX", {}, to);
}

// Names and base values are checked before anything is queued, so a count of 0 still reports a
// wrong field.
SimResult CtiServer::Flood(int count, const std::string& nameOrId,
                           const std::vector<std::string>& counterFields, const FieldValues& base,
                           const std::string& to) {
    const MessageSpec* spec = FindEvent(nameOrId);
    if (!spec)
        return SimResult::Fail("unknown message " + nameOrId);
    if (count < 0)
        return SimResult::Fail("negative count");
    std::vector<const FieldSpec*> counters;
    for (const auto& name : counterFields) {
        const FieldSpec* field = FindField(*spec, name);
        if (!field)
            return SimResult::Fail(std::string(spec->name) + " has no field " + name);
        counters.push_back(field);
    }
    std::string error;
    std::vector<uint8_t> message = EventEncoder::Encode(*spec, base, &error);
    if (message.empty())
        return SimResult::Fail(error);
    // A seq in base is left as given and repeats in each message.
    bool ownSeq = FindField(*spec, "seq") && !FindValue(base, "seq");
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) {
            // One encoded message patched per round keeps a large flood cheap.
            for (int i = 1; i <= count; ++i) {
                for (const FieldSpec* field : counters) {
                    bool text = field->kind == FieldKind::Text || field->kind == FieldKind::TextTerminated;
                    // Numbers are cut beforehand because Set refuses a value wider than its field.
                    // Texts need no such step, as Set shortens them itself.
                    FieldValue value = text ? FieldValue(field->name, std::to_string(i))
                                            : FieldValue(field->name, CutToWidth(i, field->width));
                    if (!EventEncoder::Set(*spec, value, message, &error))
                        return SimResult::Fail(error);
                }
                // Comes after the counters, so if seq is also listed as a counter field, the
                // server's own number replaces the count.
                if (ownSeq)
                    EventEncoder::Set(*spec, {"seq", int64_t{impl_->NextSeq()}}, message);
                impl_->WriteFrame(c, FrameType::Data, message);
            }
            return SimResult::Ok();
        });
    });
}

}  // namespace q5::sim
