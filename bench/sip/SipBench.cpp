// The SIP back-end's ring latency and footprint, with a real baresip as the customer on loopback:
// the customer's dial command to calledRing on the host thread, p50 and p99 over --calls calls
// (default 200); the answer, from the control's cmdOffHook (what the bar's 接听 calls) to the 200 OK
// as the customer's baresip reports it (CALL_ESTABLISHED), over --answers calls (default 40); the
// blind transfer, from cmdDial during an answered call (the REFER) to the INVITE at the third
// party's baresip, over --transfers calls (default 20); and the CPU and memory of the agent's baresip and of
// this host, idle and in a call.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/HostLoop.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/ModuleRegistration.h"
#include "sim/host/TempProgramFolder.h"
#include "sim/sip/SipPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr com::CLSID kTelvaneClsid = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");

// utime+stime in clock ticks and resident set in kB of `pid`.
struct Usage {
    long ticks = 0;
    long rssKb = 0;
};
Usage UsageOf(pid_t pid) {
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            usage.ticks += std::stol(field);
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKb = std::stol(line.substr(6));
    }
    return usage;
}

pid_t AgentPid(const std::string& folder) {
    FILE* p = ::popen(("pgrep -f -- '-f " + folder + "$'").c_str(), "r");
    char line[64] = {};
    if (p && std::fgets(line, sizeof(line), p) == nullptr)
        line[0] = 0;
    if (p)
        ::pclose(p);
    return std::atoi(line);
}

void PrintPercentiles(const char* what, std::vector<double>* ms) {
    std::sort(ms->begin(), ms->end());
    auto pct = [&](double p) { return (*ms)[std::min(ms->size() - 1, size_t(p * double(ms->size())))]; };
    std::printf("%s over %zu calls: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", what, ms->size(), pct(0.50),
                pct(0.99), ms->back());
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 200;
    int answers = 40;
    int transfers = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--calls")
            calls = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--answers")
            answers = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--transfers")
            transfers = std::max(1, std::atoi(argv[i + 1]));
    }
    q5::sim::TempProgramFolder folder("sip-bench");
    ::setenv("XDG_STATE_HOME", (folder.path() / "state").c_str(), 1);
    const int agentPort = sipsim::FreeSipPort();
    sipsim::SipPeer customer(folder.path() / "customer", "13800001111", "Zhang San");
    // Where dialled numbers go: extension 8002 there is the transfer's third party.
    sipsim::SipPeer colleague(folder.path() / "colleague", "8002", "Li Si");
    folder.WriteFile("pbxtype.ini",
                     "[system]\npbxtype=0\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\n");
    folder.WriteFile("q5.ini",
                     "[sip]\nListen=127.0.0.1:" + std::to_string(agentPort) +
                         "\nDomain=127.0.0.1:" + std::to_string(colleague.Port()) +
                         "\nNetInterface=127.0.0.1\nAudioPlayer=aubridge,nil\nAudioSource=aubridge,nil\n");
    com::PumpableHostLoop loop;
    customer.OnEvent([&loop] { loop.Post([] {}); });
    q5::sim::EmbeddedControl embedded;
    if (com::FAILED(q5::sim::RegisterModule(TELVANE_MODULE_PATH)) ||
        com::FAILED(q5::sim::RegisterModule(Q5SIP_MODULE_PATH)) ||
        com::FAILED(embedded.Create(kTelvaneClsid))) {
        std::fprintf(stderr, "cannot create the control: %s\n", com::LastActivationError().c_str());
        return 1;
    }
    com::IDispatch* control = embedded.control().Get();
    com::PutProperty(control, 3, com::Variant("127.0.0.1"));  // remoteHostIP: never the LAN default
    auto site = com::ComPtr<com::IOleClientSite>::Attach(new q5::sim::LoopSite(&loop));
    embedded.Embed(site.Get());
    std::string lastEvent;
    Clock::time_point at;
    const com::InterfaceInfo* events = com::DefaultSourceOf(control);
    embedded.Listen(events, events->iid,
                    [&](com::DISPID, const com::MemberInfo* member, std::span<const com::Variant>) {
                        lastEvent = member ? member->name : "";
                        at = Clock::now();
                        return com::S_OK;
                    });
    auto waitFor = [&](const std::string& name) {
        return loop.PumpUntil([&] { return lastEvent == name; }, 20s);
    };
    com::CallMethod(control, 13, {"8001", "pw"});  // login
    if (!waitFor("loginOK")) {
        std::fprintf(stderr, "no loginOK\n");
        return 1;
    }
    const std::string agentUri = "sip:8001@127.0.0.1:" + std::to_string(agentPort);
    const pid_t agent = AgentPid((folder.path() / "state/q5/baresip").string());
    const long tick = ::sysconf(_SC_CLK_TCK);
    auto footprint = [&](const char* what) {
        const Usage a0 = UsageOf(agent), h0 = UsageOf(::getpid());
        loop.PumpFor(5s);
        const Usage a1 = UsageOf(agent), h1 = UsageOf(::getpid());
        std::printf("%s: baresip CPU %.2f%% RSS %ld kB; host CPU %.2f%% RSS %ld kB\n", what,
                    100.0 * double(a1.ticks - a0.ticks) / double(tick) / 5.0, a1.rssKb,
                    100.0 * double(h1.ticks - h0.ticks) / double(tick) / 5.0, h1.rssKb);
    };
    footprint("idle");

    std::vector<double> ringMs;
    for (int i = 0; i < calls; ++i) {
        lastEvent.clear();
        const Clock::time_point dialled = Clock::now();
        customer.Send("dial", agentUri);
        if (!waitFor("calledRing")) {
            std::fprintf(stderr, "call %d: no calledRing\n", i);
            return 1;
        }
        ringMs.push_back(std::chrono::duration<double, std::milli>(at - dialled).count());
        if (i == 0) {
            com::CallMethod(control, 22, {std::int16_t{1}});  // cmdOffHook
            if (!waitFor("connected"))
                return 1;
            footprint("in a call");
        }
        com::CallMethod(control, 23, {std::int16_t{1}});  // cmdOnHook
        if (!waitFor("idle") || customer.Take("CALL_CLOSED", 20s).isEmpty())
            return 1;
    }
    PrintPercentiles("dial -> calledRing", &ringMs);

    std::vector<double> answerMs;
    for (int i = 0; i < answers; ++i) {
        while (!customer.Take("CALL_ESTABLISHED", 0ms).isEmpty()) {
        }  // the first ring run's answered call
        lastEvent.clear();
        customer.Send("dial", agentUri);
        if (!waitFor("calledRing")) {
            std::fprintf(stderr, "answer %d: no calledRing\n", i);
            return 1;
        }
        const Clock::time_point pressed = Clock::now();
        com::CallMethod(control, 22, {std::int16_t{1}});  // cmdOffHook
        if (customer.Take("CALL_ESTABLISHED", 20s).isEmpty()) {
            std::fprintf(stderr, "answer %d: the customer saw no 200 OK\n", i);
            return 1;
        }
        answerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        if (!waitFor("connected"))
            return 1;
        com::CallMethod(control, 23, {std::int16_t{1}});  // cmdOnHook
        if (!waitFor("idle") || customer.Take("CALL_CLOSED", 20s).isEmpty())
            return 1;
    }
    PrintPercentiles("cmdOffHook -> 200 OK at the customer", &answerMs);

    std::vector<double> referMs;
    for (int i = 0; i < transfers; ++i) {
        lastEvent.clear();
        customer.Send("dial", agentUri);
        if (!waitFor("calledRing"))
            return 1;
        com::CallMethod(control, 22, {std::int16_t{1}});  // cmdOffHook
        if (!waitFor("connected") || customer.Take("CALL_ESTABLISHED", 20s).isEmpty())
            return 1;
        const Clock::time_point referred = Clock::now();
        com::CallMethod(control, 21, {std::int16_t{1}, "8002"});  // cmdDial during the call: REFER
        if (colleague.Take("CALL_INCOMING", 20s).isEmpty()) {
            std::fprintf(stderr, "transfer %d: the third party did not ring\n", i);
            return 1;
        }
        referMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - referred).count());
        com::CallMethod(control, 23, {std::int16_t{1}});  // cmdOnHook, as the desktop's transfer does
        if (!waitFor("idle"))
            return 1;
        // Answered: the transfer succeeds and the agent's leg ends (a refusal would call the customer
        // back); then the customer's call with the third party ends.
        colleague.Send("accept");
        if (customer.Take("CALL_ESTABLISHED", 20s).isEmpty())
            return 1;
        colleague.Send("hangup");
        if (customer.Take("CALL_CLOSED", 20s).isEmpty() || customer.Take("CALL_CLOSED", 20s).isEmpty())
            return 1;
    }
    PrintPercentiles("REFER -> INVITE at the third party", &referMs);
    embedded.Close();
    loop.Shutdown();
    return 0;
}
