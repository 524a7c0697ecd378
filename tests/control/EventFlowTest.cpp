// The road of incoming events under load: a host that stops taking events holds the link back instead
// of queueing without end, and the control log switched on and off while events flow.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "control/EventRecord.h"
#include "sim/cti/EventEncoder.h"
#include "sim/cti/Frame.h"
#include "sim/cti/Loopback.h"
#include "sim/host/SocketWrite.h"
#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes DataFrame(const char* message, const q5::sim::FieldValues& fields) {
    return q5::sim::BuildFrame(q5::sim::FrameType::Data, q5::sim::EventEncoder::Encode(message, fields));
}

// Records the adapter has handled so far: with the control log on it writes one line for each.
size_t HandledRecords(const ControlHost& host) {
    const std::string log = const_cast<ControlHost&>(host).folder().ControlLog();
    size_t n = 0;
    for (size_t at = log.find("--HandleDLLMsg type:"); at != std::string::npos;
         at = log.find("--HandleDLLMsg type:", at + 1))
        ++n;
    return n;
}

// The CTI server is a raw loopback peer here, so the test decides what is written and when.
TEST(ControlEventFlow, AHostThatStopsTakingEventsHoldsTheLinkBackAndLosesNothing) {
    ControlHost host;
    q5::sim::LoopbackListener listener;
    ASSERT_TRUE(q5::sim::ListenOnLoopback(0, 0, 1, &listener).ok);
    host.Put("RemotePort", static_cast<std::int32_t>(listener.port));
    host.Call("login", {kExtension, kPassword});
    pollfd waiting{listener.fd, POLLIN, 0};
    ASSERT_EQ(1, poll(&waiting, 1, 5000));
    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    Bytes login(46);
    ASSERT_EQ(46, recv(peer, login.data(), login.size(), MSG_WAITALL));
    ASSERT_TRUE(q5::sim::WriteAll(peer, DataFrame("SVR_MT_LOGIN_SUCC", {{"ID", kLineId}, {"UserType", 1}})));
    ASSERT_TRUE(host.WaitEvent("loginOK").has_value());
    const size_t before = host.events().size();
    const size_t handledBefore = HandledRecords(host);

    // Far more than the bound; assID numbers them.
    constexpr int kEvents = 3 * static_cast<int>(kEventBacklogHigh);
    // What the kernel's buffers cannot take waits in the writer: TCP pushes back.
    std::thread writer([&] {
        for (int i = 0; i < kEvents; ++i) {
            if (!q5::sim::WriteAll(peer, DataFrame("SVR_MT_CALLIDLE", {{"ID", kLineId}, {"assID", i}})))
                return;
        }
    });

    // The host takes nothing for a while: the link stops at the bound (plus what it had read already)
    // however long the host stays away.
    const size_t slack = 4096 / 6 + 2048 / 6;  // whole frames in one read and the receive buffer
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        EXPECT_LE(HandledRecords(host) - handledBefore, kEventBacklogHigh + slack) << "after " << i;
    }

    // The host takes events again: reading resumes, and every event fires once, in order.
    EXPECT_TRUE(host.PumpUntil([&] { return host.events().size() >= before + kEvents; }, 60s));
    shutdown(peer, SHUT_RDWR);  // a writer still stuck (the check failed) gives up
    writer.join();
    ASSERT_EQ(host.events().size(), before + kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const ReceivedEvent& e = host.events()[before + static_cast<size_t>(i)];
        ASSERT_EQ(e.name, "idle") << i;
        ASSERT_EQ(e.args.at(2), I2(static_cast<std::int16_t>(i))) << i;
    }
    close(peer);
    close(listener.fd);
}

// The stand-in sends a steady stream of events while the control log's folder goes and comes back:
// nothing is written while it is gone, lines come back once it is there again, no event is lost.
TEST(ControlEventFlow, TheControlLogSwitchesOffAndOnWhileEventsFlow) {
    ControlHost host;
    host.LoginOk();
    const size_t before = host.events().size();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (!stop) {
            if (host.server().SendEvent("SVR_MT_CALLIDLE", {{"ID", kLineId}, {"assID", sent.load()}}))
                ++sent;
            std::this_thread::sleep_for(1ms);
        }
    });
    const std::filesystem::path log2 = host.folder().path() / "Log2";
    auto firedAtLeast = [&](int n) {
        return host.PumpUntil([&] { return host.events().size() >= before + n; }, 10s);
    };

    ASSERT_TRUE(firedAtLeast(50));
    EXPECT_GT(HandledRecords(host), 0u);
    // Renamed away first: a line being written meanwhile cannot stop the folder from going.
    const std::filesystem::path gone = host.folder().path() / "Log2.off";
    std::filesystem::rename(log2, gone);
    std::filesystem::remove_all(gone);
    const int offAt = sent.load();
    ASSERT_TRUE(firedAtLeast(offAt + 200));
    EXPECT_FALSE(std::filesystem::exists(log2)) << "no folder is ever created by the log";

    std::filesystem::create_directory(log2);
    EXPECT_TRUE(host.PumpUntil([&] { return HandledRecords(host) > 0; }, 10s))
        << "lines again once it is back";

    stop = true;
    sender.join();
    ASSERT_TRUE(firedAtLeast(sent.load()));
    ASSERT_EQ(host.events().size(), before + static_cast<size_t>(sent.load()));
    for (int i = 0; i < sent.load(); ++i)
        ASSERT_EQ(host.events()[before + static_cast<size_t>(i)].args.at(2), I2(static_cast<std::int16_t>(i)))
            << i;
}

}  // namespace
}  // namespace telvane::test
