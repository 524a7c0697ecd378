#pragma once
// A host of the Telvane control for tests: a per-test program folder and class registry, the
// module registered into it, a control created by class id on a pumpable host loop with an event
// sink, and the stand-in CTI server on loopback.

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/HostLoop.h"
#include "sim/cti/CtiServer.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/TempProgramFolder.h"
#include "tests/support/Variants.h"

namespace telvane::test {

using q5::test::I2;
using q5::test::I4;

using namespace std::chrono_literals;

inline constexpr com::CLSID kTelvaneClsid = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");
inline constexpr com::IID kTelvaneEventsIid = com::MakeGuid("{B3D13F5F-0808-4CCF-9F6C-61260C05D620}");

// The extension the stand-in knows.
inline constexpr const char* kExtension = "8001";
inline constexpr const char* kPassword = "s3cret!";
inline constexpr std::int16_t kLineId = 3;

struct ReceivedEvent {
    std::string name;
    std::vector<com::Variant> args;
    std::thread::id thread;
};

// A temporary program folder that is also the home of the class registry.
class TestFolder : public q5::sim::TempProgramFolder {
  public:
    TestFolder() : TempProgramFolder("telvane-test") {}
};

// The built module, registered into the folder's registry.
std::string ModulePath();
com::HRESULT RegisterModule();
com::HRESULT UnregisterModule();

class ControlHost {
  public:
    // pbxIni: contents of pbxtype.ini written before the control is created (empty: no file).
    explicit ControlHost(const std::string& pbxIni = "[system]\r\npbxtype=2\r\n");
    ~ControlHost();

    TestFolder& folder() { return folder_; }
    q5::sim::CtiServer& server() { return *server_; }
    com::IDispatch* control() { return control_.control().Get(); }
    com::PumpableHostLoop& loop() { return loop_; }

    // By name through GetIDsOfNames; failures are test failures.
    com::Variant Get(const std::string& name);
    void Put(const std::string& name, const com::Variant& value);
    com::Variant Call(const std::string& name, std::initializer_list<com::Variant> args = {});
    com::HRESULT TryCall(const std::string& name, std::initializer_list<com::Variant> args,
                         com::Variant* result);

    // Points the control at the stand-in and logs the extension in; waits for loginOK.
    void LoginOk();
    // Pumps until an event of this name arrived (counting from `from`); nullopt on timeout.
    std::optional<ReceivedEvent> WaitEvent(const std::string& name, std::size_t from = 0,
                                           std::chrono::milliseconds timeout = 5s);
    // Pumps the host loop until done() holds, also for state outside the loop (the server's).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // Pumps until the server holds `count` requests of `name`.
    bool WaitRequests(const std::string& name, std::size_t count, std::chrono::milliseconds timeout = 5s);
    const std::vector<ReceivedEvent>& events() const { return events_; }
    // Runs inside the sink for each event, on the host thread, after it is recorded.
    void OnEvent(std::function<void(const ReceivedEvent&)> handler) { onEvent_ = std::move(handler); }
    void ClearEvents() { events_.clear(); }
    // Pumps for a short while so that anything in flight arrives.
    void Settle(std::chrono::milliseconds time = 150ms) { loop_.PumpFor(time); }

    // Releases the control (it is destroyed with its link).
    void DestroyControl();

  private:
    TestFolder folder_;
    std::unique_ptr<q5::sim::CtiServer> server_;
    com::PumpableHostLoop loop_;
    com::ComPtr<com::IOleClientSite> site_;
    q5::sim::EmbeddedControl control_;
    std::vector<ReceivedEvent> events_;
    std::function<void(const ReceivedEvent&)> onEvent_;
};

}  // namespace telvane::test
