/*
 * Drives an agent's SIP control in a test host and plays its far ends with separate peers, all
 * under one scratch folder. SetUp has to come first, because StartHost writes the port it picked
 * into the settings and the host takes its state folder from the environment SetUp changed. After
 * that a test logs in, lets a peer call, and alternates waits on the host's events with waits on a
 * peer's. Both kinds of wait consume what they find and keep the host loop running meanwhile.
 */
#include "tests/sip/SipHostFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace q5sip::test {

using hosted::test::HostedHost;
using hosted::test::ReceivedEvent;
using namespace std::chrono_literals;

void WriteToneWav(const std::filesystem::path& path, std::chrono::seconds length) {
    constexpr std::uint32_t kRate = 8000;
    const std::uint32_t samples = kRate * static_cast<std::uint32_t>(length.count());
    const std::uint32_t bytes = samples * 2;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // WAV numbers are little-endian, so the lowest byte goes out first: 8000 (0x1F40) in four
    // bytes is 40 1F 00 00.
    auto put = [&out](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, so one second
    // of tone (16000 bytes) gives 16036.
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    out << "data";
    put(bytes, 4);
    // Going through int16_t keeps the sign bits: -8000 becomes 0xE0C0 and is written as C0 E0.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / kRate))),
            2);
}

std::string TextArg(const ReceivedEvent& event, size_t index) {
    return index < event.args.size() && event.args[index].Type() == com::VT_BSTR ? event.args[index].Bstr()
                                                                                 : "";
}

void SipHostFixture::SetUp() {
    char pattern[] = "/tmp/q5-sip-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    ::setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
    agentPort_ = FreeSipPort();
}

void SipHostFixture::TearDown() {
    host_.reset();
    peers_.clear();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
}

SipPeer& SipHostFixture::AddPeer(const std::string& user, const std::string& displayName,
                                 const PeerOptions& options) {
    // The copy lets the fixture put in its own trouble handler, replacing one the caller set.
    PeerOptions checked = options;
    checked.trouble = [](const std::string& what) { ADD_FAILURE() << what; };
    // Each peer sits behind a unique_ptr, so references handed out earlier stay valid when the
    // vector grows.
    peers_.push_back(std::make_unique<SipPeer>(scratch_ / user, user, displayName, checked));
    return *peers_.back();
}

std::string SipHostFixture::AgentIni(const std::string& settings, bool withListen) const {
    const std::string audio = agentSilentAudio_ ? "AudioPlayer=" + std::string(kSilentAudio) +
                                                      "\r\nAudioSource=" + agentAudioSource_ + "\r\n"
                                                : "";
    // The settings go last and verbatim: their leading keys fall under [sip], and a section such
    // as [q5] must follow them.
    return "[sip]\r\n" + (withListen ? "Listen=127.0.0.1:" + std::to_string(agentPort_) + "\r\n" : "") +
           "NetInterface=127.0.0.1\r\n" + audio + settings;
}

void SipHostFixture::StartHost(const std::string& settings) {
    // The new host is built before the assignment destroys an old one, so a test that restarts the
    // agent resets host_ first.
    host_ = std::make_unique<HostedHost>(hosted::test::PbxIni("0", std::string("hostedclsid=") + kSipClsid),
                                         AgentIni(settings), Q5SIP_MODULE_PATH, HostLoop());
}

std::unique_ptr<HostedHost> SipHostFixture::StartAnotherHost(const std::string& q5Ini,
                                                             const std::filesystem::path& stateHome) {
    // The back-end reads its folders when the control's window is made: in the constructor.
    const char* set = std::getenv("XDG_STATE_HOME");
    // Copied because the next setenv may invalidate the pointer getenv returned.
    const std::string own = set ? set : "";
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    auto host =
        std::make_unique<HostedHost>(hosted::test::PbxIni("0", std::string("hostedclsid=") + kSipClsid),
                                     q5Ini, Q5SIP_MODULE_PATH, HostLoop());
    ::setenv("XDG_STATE_HOME", own.c_str(), 1);
    return host;
}

void SipHostFixture::LogIn(const std::string& user, const std::string& password) {
    LogIn(*host_, user, password);
}

void SipHostFixture::LogIn(HostedHost& host, const std::string& user, const std::string& password) {
    host.Put("userName", user);
    host.Call("login", {user, password});
    ASSERT_TRUE(WaitEvent(host, "loginOK")) << "login of " << user;
}

std::optional<ReceivedEvent> SipHostFixture::WaitEvent(const std::string& name,
                                                       std::chrono::milliseconds timeout) {
    return WaitEvent(*host_, name, timeout);
}

// Takes the oldest match, even one that arrived before the call, and leaves other events queued.
// With sockError, lineError and loginOK waiting, asking for loginOK first still leaves lineError
// for a later wait.
std::optional<ReceivedEvent> SipHostFixture::WaitEvent(HostedHost& host, const std::string& name,
                                                       std::chrono::milliseconds timeout) {
    std::optional<ReceivedEvent> found;
    host.PumpUntil(
        [&] {
            auto& events = host.events();
            for (size_t i = 0; i < events.size(); ++i) {
                if (events[i].name == name) {
                    found = events[i];
                    events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool SipHostFixture::PumpFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The predicate is never true, so each pump lasts its full 20 ms before done is asked
        // again.
        host_->PumpUntil([] { return false; }, 20ms);
    }
    return true;
}

QJsonObject SipHostFixture::Sees(SipPeer& peer, const std::string& type, std::chrono::milliseconds timeout) {
    // The host loop is woken whenever the far end reports something while it is waited for.
    peer.OnEvent([loop = &host_->loop()] { loop->Post([] {}); });
    QJsonObject found;
    host_->PumpUntil([&] { return !(found = peer.Take(type, 0ms)).isEmpty(); }, timeout);
    // The callback holds a raw pointer to the host's loop, and TearDown destroys the host before
    // the peers, so it must not stay set.
    peer.OnEvent(nullptr);
    return found;
}

bool SipHostFixture::SeesReInvite(SipPeer& peer, std::chrono::milliseconds timeout) {
    // Descriptions of the call's set-up may still be queued before it.
    for (QJsonObject sdp; !(sdp = Sees(peer, "CALL_REMOTE_SDP", timeout)).isEmpty();) {
        if (sdp.value("param").toString() == "offer")
            return true;
    }
    return false;
}

int SipHostFixture::AgentPid(const std::filesystem::path& stateHome) const {
    const std::filesystem::path folder = (stateHome.empty() ? scratch_ / "state" : stateHome) / "q5/baresip";
    std::string pids;
    // The -- keeps pgrep from reading the pattern as an option, and the $ requires the folder to
    // end the command line, which also rules out the shell started here.
    FILE* p = ::popen(("pgrep -f -- '-f " + folder.string() + "$'").c_str(), "r");
    char line[64];
    while (p && std::fgets(line, sizeof(line), p))
        pids += line;
    if (p)
        ::pclose(p);
    // atoi stops at the first newline, so the first of several pids is returned, and no output
    // gives 0.
    return std::atoi(pids.c_str());
}

// Returns with the call still ringing, so the test decides whether to answer or end it.
void SipHostFixture::CallsAgent(SipPeer& peer, const std::string& uri, const std::string& number,
                                const std::string& name) {
    peer.Send("dial", uri);
    auto ring = WaitEvent("calledRing");
    ASSERT_TRUE(ring) << "calledRing";
    EXPECT_EQ(TextArg(*ring, 4), number);
    EXPECT_EQ(TextArg(*ring, 5), name);
    EXPECT_EQ(ring->thread, std::this_thread::get_id()) << "raised on the host thread";
}

}  // namespace q5sip::test
