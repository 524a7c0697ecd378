#pragma once
// A host of the Telvane control with PBX type 0 for tests: a per-test program folder and class
// registry with the control module and the stand-in back-end registered into it, the control
// created by class id on a pumpable host loop, with an event sink and a message-box service that
// answers every box with OK.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/HostLoop.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/TempProgramFolder.h"
#include "sim/hosted/HostedSim.h"
#include "tests/support/Variants.h"

namespace hosted::test {

using q5::test::I2;
using q5::test::I4;

inline constexpr com::CLSID kTelvaneClsid = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");
inline constexpr const char* kHostedClsid = "{ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}";

// pbxtype.ini selecting the hosted back-end with the stand-in's class id.
std::string PbxIni(const std::string& pbxType,
                   const std::string& clsidLine = std::string("hostedclsid=") + kHostedClsid);

struct ReceivedEvent {
    std::string name;
    std::vector<com::Variant> args;
    std::int16_t sockStatu;  // read from the control while the event was being raised
    bool gateOpen;           // GetLineVoltage gave 0 (logged in) rather than -1, at the same moment
    std::thread::id thread;
};

struct ShownBox {
    std::string text;
    std::string caption;
    std::uint32_t style;
};

// A host loop of the test's own (q5's QtHostLoop, say) in place of the harness's pumpable one, and
// how to run it until `done` or `timeout`.
struct ForeignLoop {
    com::IHostLoop* loop = nullptr;
    std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds timeout)> pumpUntil;
};

class HostedHost {
  public:
    // Writes pbxtype.ini (and q5.ini when given), registers both modules (and `backEndModule`
    // when given) and creates the control with its window.
    explicit HostedHost(const std::string& pbxIni = PbxIni("0"), const std::string& q5Ini = {},
                        const std::string& backEndModule = {}, ForeignLoop foreignLoop = {});
    ~HostedHost();

    const std::filesystem::path& folder() const { return folder_.path(); }
    void WriteFile(const std::string& name, const std::string& text) const { folder_.WriteFile(name, text); }
    std::string ReadFile(const std::string& name) const { return folder_.ReadFile(name); }
    // Today's control log, empty when none.
    std::string ControlLog() const { return folder_.ControlLog(); }

    com::Variant Get(const std::string& name);
    void Put(const std::string& name, const com::Variant& value);
    com::Variant Call(const std::string& name, std::initializer_list<com::Variant> args = {});
    com::Variant Call(const std::string& name, const std::vector<com::Variant>& args);

    // The stand-in instances alive in this process (the one the control embeds, if any).
    std::vector<com::ComPtr<com::IDispatch>> BackEnds();
    // The embedded stand-in; a test failure when there is not exactly one.
    com::ComPtr<com::IDispatch> BackEnd();
    std::vector<hostedsim::SimCall> BackEndCalls();
    void ClearBackEndCalls();
    // RaiseEvent(id, args...) on the stand-in.
    void Raise(com::DISPID hosted, const std::vector<com::Variant>& args);

    // login with the stand-in answering loginOK; then forgets the calls and events so far.
    void LoginOk();

    // Runs what is queued on the host loop, and what that queues, until nothing is left.
    void Drain();
    com::IHostLoop& loop() { return foreign_.loop ? *foreign_.loop : loop_; }
    // Tasks waiting in the harness's own loop, not run until it is pumped.
    size_t Pending() const { return loop_.Pending(); }
    // Runs the host loop until `done()` or `timeout`; returns done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    std::vector<ReceivedEvent>& events() { return events_; }
    // Runs in the host's event handler after each event is recorded.
    void OnEvent(std::function<void(const ReceivedEvent&)> handler) { onEvent_ = std::move(handler); }
    std::vector<ShownBox>& boxes() { return boxes_; }
    com::IDispatch* control() { return control_.control().Get(); }
    // Closes and releases the control; `drain` runs what the back-end posted before it went.
    void DestroyControl(bool drain = true);

  private:
    class Site;
    // Records an event with the control's state at that moment.
    void RecordEvent(com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args);

    q5::sim::TempProgramFolder folder_{"hosted-test"};
    com::PumpableHostLoop loop_;
    ForeignLoop foreign_;
    com::ComPtr<com::IOleClientSite> site_;
    q5::sim::EmbeddedControl control_;
    std::vector<ReceivedEvent> events_;
    std::vector<ShownBox> boxes_;
    std::function<void(const ReceivedEvent&)> onEvent_;
};

}  // namespace hosted::test
