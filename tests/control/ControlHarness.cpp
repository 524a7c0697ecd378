#include "tests/control/ControlHarness.h"

#include <gtest/gtest.h>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "sim/host/ModuleRegistration.h"
#include "tests/support/DispatchByName.h"

namespace telvane::test {

std::string ModulePath() {
    return TELVANE_MODULE_PATH;
}
com::HRESULT RegisterModule() {
    return q5::sim::RegisterModule(ModulePath());
}
com::HRESULT UnregisterModule() {
    return q5::sim::UnregisterModule(ModulePath());
}

ControlHost::ControlHost(const std::string& pbxIni) {
    if (!pbxIni.empty())
        folder_.WriteFile("pbxtype.ini", pbxIni);
    folder_.EnableControlLog();
    q5::sim::ServerOptions options;
    // The account that LoginOk logs in with.
    options.accounts.push_back({kExtension, kPassword, kLineId, 1});
    options.connectDelayMs = 50;
    server_ = std::make_unique<q5::sim::CtiServer>(options);
    EXPECT_TRUE(server_->Start(0).ok);

    EXPECT_EQ(RegisterModule(), com::S_OK);
    EXPECT_EQ(control_.Create(kTelvaneClsid), com::S_OK) << com::LastActivationError();
    // The failed EXPECT above does not stop the constructor. Returning here leaves the host
    // without site and sink, instead of going on with a null control.
    if (!control())
        return;
    // Never the built-in LAN default: every test talks to the stand-in on loopback.
    Put("remoteHostIP", "127.0.0.1");
    // Start(0) lets the system choose a free port, so tests running side by side do not collide.
    // The control must learn it before it logs in.
    Put("RemotePort", static_cast<std::int32_t>(server_->Port()));

    site_ = com::ComPtr<com::IOleClientSite>::Attach(new q5::sim::LoopSite(&loop_));
    EXPECT_EQ(control_.Embed(site_.Get()), com::S_OK);

    // A sink with the event interface's names, so tests match events by name.
    com::ComPtr<com::IProvideClassInfo> info;
    EXPECT_EQ(control_.control().As(&info), com::S_OK);
    const com::InterfaceInfo* events = info->GetTypeLibrary()->FindInterface(kTelvaneEventsIid);
    EXPECT_NE(events, nullptr);
    EXPECT_EQ(control_.Listen(
                  events, kTelvaneEventsIid,
                  [this](com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args) {
                      // An id that the event interface does not describe is recorded as "#" and
                      // its number, for example "#60". The arguments are copied because the span
                      // only views the caller's values, and the thread id lets a test check where
                      // the event arrived.
                      events_.push_back({member ? member->name : "#" + std::to_string(id),
                                         std::vector<com::Variant>(args.begin(), args.end()),
                                         std::this_thread::get_id()});
                      // Runs after the event is stored, so the callback finds it already in
                      // events_.
                      if (onEvent_)
                          onEvent_(events_.back());
                      return com::S_OK;
                  }),
              com::S_OK);
}

ControlHost::~ControlHost() {
    // The control goes first, while the server and the loop are still there for it. A test may
    // have called DestroyControl already, in which case Close runs a second time.
    DestroyControl();
    server_->Stop();
    loop_.Shutdown();
}

void ControlHost::DestroyControl() {
    control_.Close();
}

com::HRESULT ControlHost::TryCall(const std::string& name, std::initializer_list<com::Variant> args,
                                  com::Variant* result) {
    return q5::test::TryCallByName(control(), name, std::span<const com::Variant>(args.begin(), args.size()),
                                   result);
}

com::Variant ControlHost::Call(const std::string& name, std::initializer_list<com::Variant> args) {
    return q5::test::CallByName(control(), name, std::span<const com::Variant>(args.begin(), args.size()));
}

com::Variant ControlHost::Get(const std::string& name) {
    return q5::test::GetByName(control(), name);
}

void ControlHost::Put(const std::string& name, const com::Variant& value) {
    q5::test::PutByName(control(), name, value);
}

// A missing loginOK ends only this function, so a caller that depends on the login must check for
// a fatal failure.
void ControlHost::LoginOk() {
    Call("login", {kExtension, kPassword});
    ASSERT_TRUE(WaitEvent("loginOK").has_value()) << "no loginOK from the stand-in";
}

// Looks at events from index from on, including those already received. To wait for a new one,
// pass the number of events seen so far: with loginOK at index 0, from 0 returns it at once and
// from 1 waits for another.
std::optional<ReceivedEvent> ControlHost::WaitEvent(const std::string& name, std::size_t from,
                                                    std::chrono::milliseconds timeout) {
    std::optional<ReceivedEvent> found;
    loop_.PumpUntil(
        [&] {
            for (std::size_t i = from; i < events_.size(); ++i) {
                if (events_[i].name == name) {
                    found = events_[i];
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// Counts all requests of that name the server has seen, not only those made after this call.
bool ControlHost::WaitRequests(const std::string& name, std::size_t count,
                               std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return server_->CountRequests(name) >= count; }, timeout);
}

bool ControlHost::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The loop wakes only for its own tasks; state of the server is looked at between short pumps.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so a zero timeout still checks once and a
    // change made by the last pump is not missed.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop_.PumpFor(2ms);
    }
    return true;
}

}  // namespace telvane::test
