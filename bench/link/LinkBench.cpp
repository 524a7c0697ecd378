// Throughput of frame reassembly, request encoding and queueing, and incoming decoding and delivery.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "link/CtiClient.h"
#include "link/CtiCodec.h"
#include "link/CtiSession.h"
#include "link/TcpClientHdl.h"
#include "sim/host/TempProgramFolder.h"

using namespace q5::link;

namespace {

// No log folders: the logs cost nothing but a folder check, as in a deployment.
struct QuietFolder {
    q5::sim::TempProgramFolder folder{"q5-link-bench"};
    QuietFolder() { q5::base::SetLinkLogEcho(false); }
} g_quiet;

// Raised once per record handed to the callback. BM_OnRecv clears it before each pass and compares
// it with the frames sent; the decoding benchmark lets it grow.
size_t g_delivered = 0;
void Count(const uint8_t*, void*) {
    ++g_delivered;
}

// Each member takes a pointer to the one above it, so the declaration order must stay: client,
// then session, then hdl. Destruction runs the other way, so no member outlives what it points to.
struct Handler {
    CCtiClient client;
    CCtiSession session{&client};
    CTCPClientHdl hdl{&session};
    Handler() {
        client.SetDeliveryCallback(&Count, nullptr);
        session.Codec()->Attach(&hdl, &client);
    }
};

// Frames of one payload size arriving in 2048-byte chunks.
void BM_OnRecv(benchmark::State& state) {
    const size_t payload = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> stream;
    const size_t frames = 20000;
    for (size_t i = 0; i < frames; ++i) {
        // The length goes high byte first: a payload of 300 gives 0x01, 0x2C.
        const uint8_t header[5] = {0xFA, 0xFC, 5, static_cast<uint8_t>(payload >> 8),
                                   static_cast<uint8_t>(payload)};
        stream.insert(stream.end(), header, header + 5);
        stream.push_back(SVR_MT_CALLOFFERING);
        // The type byte counts towards the payload, hence one filler byte less. A payload of 10
        // makes a 15-byte frame.
        stream.insert(stream.end(), payload - 1, 0x31);
    }
    Handler h;
    for (auto _ : state) {
        g_delivered = 0;
        // Chunks cut through frames, which makes reassembly do its work: with 15-byte frames the
        // first 2048 bytes hold 136 whole frames and 8 bytes of the next.
        for (size_t at = 0; at < stream.size(); at += 2048) {
            const size_t n = std::min<size_t>(2048, stream.size() - at);
            h.hdl.OnRecv(stream.data() + at, static_cast<int>(n));
        }
        // The stream ends on a frame border, so a pass leaves no partial frame for the next one
        // and the counts must match exactly.
        if (g_delivered != frames)
            state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
    // Bytes include the 5-byte headers: 300,000 a pass for a payload of 10.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_OnRecv)->Arg(10)->Arg(100)->Arg(300);

// cmdDial's work: encode with the next sequence number, frame, queue (the queue is emptied off the clock).
void BM_EncodeAndQueueDial(benchmark::State& state) {
    Handler h;
    CCtiCodec& codec = *h.session.Codec();
    const RequestSpec& dial = RequestRow(Request::Dial);
    size_t queued = 0;
    for (auto _ : state) {
        if (codec.SendRequest(dial, {int16_t{3}, "13800138000"}) != LinkResult::Ok)
            state.SkipWithError("refused");
        if (++queued == 9000) {
            state.PauseTiming();
            h.hdl.Stop();  // empties the queue
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EncodeAndQueueDial);

void BM_DecodeAndDeliverCallOffering(benchmark::State& state) {
    Handler h;
    CCtiCodec& codec = *h.session.Codec();
    // One type byte and 81 filler bytes, handed straight to the codec without a frame header, so
    // reassembly is not part of this figure.
    std::vector<uint8_t> message(82, 0x21);
    message[0] = SVR_MT_CALLOFFERING;
    for (auto _ : state) {
        codec.Receive(message.data(), message.size());
    }
    benchmark::DoNotOptimize(g_delivered);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeAndDeliverCallOffering);

}  // namespace

BENCHMARK_MAIN();
