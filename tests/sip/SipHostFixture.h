// The SIP back-end behind the bridge in a test host, with real baresips on loopback as the far
// ends: the agent's control, a scratch folder and waits on the host's events and the peers'.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sim/sip/SipPeer.h"
#include "tests/hosted/HostedHarness.h"

namespace q5sip::test {

using sipsim::FreeSipPort;
using sipsim::kSilentAudio;
using sipsim::PeerOptions;
using sipsim::SipPeer;

// A 440 Hz tone, 16-bit mono at 8 kHz: what baresip's aufile source plays into a call.
void WriteToneWav(const std::filesystem::path& path, std::chrono::seconds length);

// Text of an event argument, "" when it is no text.
std::string TextArg(const hosted::test::ReceivedEvent& event, size_t index);

class SipHostFixture : public ::testing::Test {
  protected:
    static constexpr const char* kSipClsid = "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}";

    void SetUp() override;     // the scratch folder and the agent's SIP port
    void TearDown() override;  // the host first, then the peers
    // The hosts' loop: the harness's pumpable one unless a fixture brings its own.
    virtual hosted::test::ForeignLoop HostLoop() { return {}; }

    // A far end in the scratch folder; its trouble fails the test.
    SipPeer& AddPeer(const std::string& user, const std::string& displayName,
                     const PeerOptions& options = {});
    // q5.ini: [sip] with the agent's Listen (unless `withListen` is false), media on loopback,
    // silent audio and `settings` (lines ending in CR LF).
    std::string AgentIni(const std::string& settings, bool withListen = true) const;
    // The host with AgentIni(settings).
    void StartHost(const std::string& settings);
    // A second agent's desktop on this computer: its own program folder with `q5Ini`, and its own
    // state folder below `stateHome` (another user's $XDG_STATE_HOME).
    std::unique_ptr<hosted::test::HostedHost> StartAnotherHost(const std::string& q5Ini,
                                                               const std::filesystem::path& stateHome);
    // login, and the next loginOK.
    void LogIn(const std::string& user, const std::string& password);
    void LogIn(hosted::test::HostedHost& host, const std::string& user, const std::string& password);

    // The first event `name` not yet taken, pumping the host loop for it.
    std::optional<hosted::test::ReceivedEvent> WaitEvent(
        const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::optional<hosted::test::ReceivedEvent> WaitEvent(
        hosted::test::HostedHost& host, const std::string& name,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Runs the host loop until `done`, looking between short pumps (the loop wakes only for its own
    // tasks, not for what another program does); false when `timeout` passed first.
    bool PumpFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // `peer`'s next event `type`, running the host loop meanwhile; empty when none came.
    QJsonObject Sees(SipPeer& peer, const std::string& type,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // `peer` is offered a new session description in its call (a re-INVITE), pumping the host loop.
    bool SeesReInvite(SipPeer& peer, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // `peer` calls the agent at `uri`; the agent's control raises calledRing with the caller.
    void CallsAgent(SipPeer& peer, const std::string& uri, const std::string& number,
                    const std::string& name);
    std::string AgentUri() const { return "sip:8001@127.0.0.1:" + std::to_string(agentPort_); }
    // The agent's baresip, the one with its folder below `stateHome` (this test's by default); 0
    // when none runs.
    int AgentPid(const std::filesystem::path& stateHome = {}) const;

    std::string agentAudioSource_ = kSilentAudio;  // before StartHost
    bool agentSilentAudio_ = true;                 // false: the audio keys are the test's settings
    std::filesystem::path scratch_;
    int agentPort_ = -1;
    std::vector<std::unique_ptr<SipPeer>> peers_;
    std::unique_ptr<hosted::test::HostedHost> host_;
};

}  // namespace q5sip::test
