/*
 * Runs the control against a simulated back-end for tests. The constructor writes the settings,
 * registers the modules, creates and embeds the control, and subscribes to its default event
 * interface. Tests then drive the control by member name, while the back-end is reached through
 * its class object, to read the calls it received or to make it raise events. Events and message
 * boxes are collected in lists owned by the host. Pumping goes to the host's own loop unless a
 * foreign one was supplied.
 */
#include "tests/hosted/HostedHarness.h"

#include <gtest/gtest.h>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "sim/host/ModuleRegistration.h"
#include "tests/support/DispatchByName.h"

namespace hosted::test {

// The optional line is given without a line end and lands in the system section, the only one in
// the text.
std::string PbxIni(const std::string& pbxType, const std::string& clsidLine) {
    return "[system]\r\npbxtype=" + pbxType + "\r\n" + (clsidLine.empty() ? "" : clsidLine + "\r\n");
}

// Client site and message box service in one object. A box is recorded and answered with OK at
// once, so no modal box can block a test. Both pointers are borrowed from the HostedHost, which
// has to outlive the control's use of them.
class HostedHost::Site final : public com::Object<com::IOleClientSite>, public com::IMessageBoxService {
  public:
    Site(com::IHostLoop* loop, std::vector<ShownBox>* boxes) : loop_(loop), boxes_(boxes) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return this; }
    int ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override {
        boxes_->push_back({std::string(text), std::string(caption), style});
        return com::IDOK;
    }

  private:
    com::IHostLoop* loop_;
    std::vector<ShownBox>* boxes_;
};

// The ini files and registrations come before Create, which needs the class registered. Checks are
// EXPECT because gtest's fatal assertions cannot be used in a constructor. If creation fails, the
// host stays without site and event subscription.
HostedHost::HostedHost(const std::string& pbxIni, const std::string& q5Ini, const std::string& backEndModule,
                       ForeignLoop foreignLoop)
    : foreign_(std::move(foreignLoop)) {
    folder_.EnableControlLog();
    if (!pbxIni.empty())
        WriteFile("pbxtype.ini", pbxIni);
    if (!q5Ini.empty())
        WriteFile("q5.ini", q5Ini);
    if (!backEndModule.empty()) {
        EXPECT_EQ(q5::sim::RegisterModule(backEndModule), com::S_OK);
    }

    EXPECT_EQ(q5::sim::RegisterModule(TELVANE_MODULE_PATH), com::S_OK);
    EXPECT_EQ(q5::sim::RegisterModule(HOSTEDSIM_MODULE_PATH), com::S_OK);
    EXPECT_EQ(control_.Create(kTelvaneClsid), com::S_OK) << com::LastActivationError();
    if (!control())
        return;
    // Never the built-in LAN default, even though the back-end here dials nowhere.
    Put("remoteHostIP", "127.0.0.1");
    Put("RemotePort", std::int32_t{5001});

    // Attach takes over the reference the new object starts with and adds none, so releasing site_
    // balances it.
    site_ = com::ComPtr<com::IOleClientSite>::Attach(new Site(&loop(), &boxes_));
    EXPECT_EQ(control_.Embed(site_.Get()), com::S_OK);

    const com::InterfaceInfo* events = com::DefaultSourceOf(control());
    EXPECT_NE(events, nullptr);
    if (!events)
        return;
    // The handler captures this, so the control must be closed before the host's members go away.
    EXPECT_EQ(control_.Listen(
                  events, events->iid,
                  [this](com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args) {
                      RecordEvent(id, member, args);
                      return com::S_OK;
                  }),
              com::S_OK);
}

// Reads the socket state and the gate from inside the sink, so the record shows the control as it
// was while firing, not after the test resumes. A GetLineVoltage result of 0 counts as an open
// gate. The arguments are copied because the span is only a view. An id without a member is named
// by its number, such as "#7".
void HostedHost::RecordEvent(com::DISPID id, const com::MemberInfo* member,
                             std::span<const com::Variant> args) {
    ReceivedEvent event{member ? member->name : "#" + std::to_string(id),
                        std::vector<com::Variant>(args.begin(), args.end()), -1, false,
                        std::this_thread::get_id()};
    event.sockStatu = Get("sockStatu").I2();
    event.gateOpen = Call("GetLineVoltage", {std::int16_t{1}}).I2() == 0;
    events_.push_back(std::move(event));
    // The handler gets a reference into events_. Clearing the list, or another event recorded
    // meanwhile, can invalidate it.
    if (onEvent_)
        onEvent_(events_.back());
}

// The control is closed while its loop still works, and only then is the loop shut down.
HostedHost::~HostedHost() {
    DestroyControl();
    loop_.Shutdown();
}

// Draining runs what closing left queued on the loop. Without it that work stays pending, and the
// caller decides when to pump.
void HostedHost::DestroyControl(bool drain) {
    control_.Close();
    if (drain)
        Drain();
}

com::Variant HostedHost::Get(const std::string& name) {
    return q5::test::GetByName(control(), name);
}

void HostedHost::Put(const std::string& name, const com::Variant& value) {
    q5::test::PutByName(control(), name, value);
}

com::Variant HostedHost::Call(const std::string& name, std::initializer_list<com::Variant> args) {
    return q5::test::CallByName(control(), name, std::span<const com::Variant>(args.begin(), args.size()));
}

com::Variant HostedHost::Call(const std::string& name, const std::vector<com::Variant>& args) {
    return q5::test::CallByName(control(), name, args);
}

std::vector<com::ComPtr<com::IDispatch>> HostedHost::BackEnds() {
    com::ComPtr<hostedsim::IHostedSimDirectory> directory;
    EXPECT_EQ(
        com::CoGetClassObject(hostedsim::kClsid, hostedsim::IHostedSimDirectory::kIid, directory.PutVoid()),
        com::S_OK)
        << com::LastActivationError();
    return directory ? directory->Instances() : std::vector<com::ComPtr<com::IDispatch>>{};
}

// Insists on exactly one instance: with none or several the test fails and the result is null, so
// callers check it before use.
com::ComPtr<com::IDispatch> HostedHost::BackEnd() {
    auto all = BackEnds();
    EXPECT_EQ(all.size(), 1u) << "embedded back-ends";
    return all.size() == 1 ? all[0] : nullptr;
}

// An empty list can also mean that the back-end or its probe interface was not reached.
std::vector<hostedsim::SimCall> HostedHost::BackEndCalls() {
    com::ComPtr<hostedsim::IHostedSimProbe> probe;
    auto backEnd = BackEnd();
    if (!backEnd || com::FAILED(backEnd.As(&probe)))
        return {};
    return probe->Calls();
}

void HostedHost::ClearBackEndCalls() {
    com::ComPtr<hostedsim::IHostedSimProbe> probe;
    auto backEnd = BackEnd();
    if (backEnd && com::SUCCEEDED(backEnd.As(&probe)))
        probe->ClearCalls();
}

// The event's DISPID travels as the first argument, ahead of the event's own: raising 5 with two
// values invokes kRaiseEvent with three.
void HostedHost::Raise(com::DISPID hosted, const std::vector<com::Variant>& args) {
    auto backEnd = BackEnd();
    ASSERT_TRUE(backEnd);
    std::vector<com::Variant> all{hosted};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(backEnd->Invoke(hostedsim::kRaiseEvent, com::DISPATCH_METHOD, all, nullptr), com::S_OK);
}

// loginOK must be the last event after draining. Both the events and the back-end's calls are then
// cleared, so a test counts from zero. A failed ASSERT leaves only this helper, not the calling
// test.
void HostedHost::LoginOk() {
    Call("login", {"8001", "pw"});
    Drain();
    ASSERT_FALSE(events_.empty());
    ASSERT_EQ(events_.back().name, "loginOK");
    events_.clear();
    ClearBackEndCalls();
}

bool HostedHost::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return foreign_.loop ? foreign_.pumpUntil(done, timeout) : loop_.PumpUntil(done, timeout);
}

void HostedHost::Drain() {
    if (foreign_.loop) {
        // The condition never holds, so the foreign loop is pumped for the full 50 ms.
        foreign_.pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        return;
    }
    // Repeats until a pass handles nothing, so work queued by other work runs too. It does not
    // wait for anything that arrives later.
    while (loop_.Pump() > 0) {
    }
}

}  // namespace hosted::test
