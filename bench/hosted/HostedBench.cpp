// Cost of the hosted back-end bridge: a gated method from the host through the control to the
// stand-in back-end, and a back-end event through the bridge to the host's sink.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/EventSink.h"
#include "component/HostLoop.h"
#include "component/Module.h"
#include "component/PropertyBag.h"
#include "sim/hosted/HostedSim.h"

namespace {

constexpr com::CLSID kTelvaneClsid = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");

class Site final : public com::Object<com::IOleClientSite> {
  public:
    explicit Site(com::IHostLoop* loop) : loop_(loop) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return nullptr; }

  private:
    com::IHostLoop* loop_;
};

bool Register(const char* path) {
    void* handle = nullptr;
    void* entry = nullptr;
    std::string error;
    if (com::FAILED(com::LoadModule(path, &handle, &error)) ||
        com::FAILED(com::ModuleEntry(handle, com::kDllRegisterServer, &entry, &error))) {
        return false;
    }
    const bool ok = com::SUCCEEDED(reinterpret_cast<com::DllRegisterServerFn>(entry)());
    com::UnloadModule(handle);
    return ok;
}

// A control with PBX type 0 embedding the stand-in, logged in, with a sink counting events.
class Bench {
  public:
    Bench() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hosted-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        setenv("Q5_PROGRAM_DIR", folder_.c_str(), 1);
        setenv("Q5_REGISTRY", (folder_ / "registry.ini").c_str(), 1);
        std::ofstream(folder_ / "pbxtype.ini")
            << "[system]\npbxtype=0\nhostedclsid={ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}\n";
        if (!Register(TELVANE_MODULE_PATH) || !Register(HOSTEDSIM_MODULE_PATH) ||
            com::FAILED(com::CoCreateInstance(kTelvaneClsid, &control_))) {
            return;
        }
        com::ComPtr<com::IPersistPropertyBag> persist;
        control_.As(&persist);
        persist->InitNew();
        com::PutProperty(control_.Get(), 3, com::Variant("127.0.0.1"));  // remoteHostIP
        site_ = com::ComPtr<com::IOleClientSite>::Attach(new Site(&loop_));
        com::ComPtr<com::IOleObject> ole;
        control_.As(&ole);
        ole->SetClientSite(site_.Get());
        ole->CreateControlWindow();
        sink_ =
            com::MakeEventSink(com::DefaultSourceOf(control_.Get()),
                               [this](com::DISPID, const com::MemberInfo*, std::span<const com::Variant>) {
                                   ++events_;
                                   return com::S_OK;
                               });
        connection_.Connect(control_.Get(), com::DefaultSourceOf(control_.Get())->iid, sink_.Get());
        com::CallMethod(control_.Get(), 13, {"8001", "pw"});  // login; the stand-in answers loginOK
        while (loop_.Pump() > 0) {
        }
        com::ComPtr<hostedsim::IHostedSimDirectory> directory;
        com::CoGetClassObject(hostedsim::kClsid, hostedsim::IHostedSimDirectory::kIid, directory.PutVoid());
        if (directory && directory->Instances().size() == 1)
            backEnd_ = directory->Instances()[0];
        if (backEnd_)
            com::PutProperty(backEnd_.Get(), hostedsim::kAutoAnswer, false);
    }
    ~Bench() {
        connection_.Disconnect();
        if (control_) {
            com::ComPtr<com::IOleObject> ole;
            if (com::SUCCEEDED(control_.As(&ole)))
                ole->Close();
        }
        control_.Reset();
        backEnd_.Reset();
        loop_.Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    bool Ready() const { return backEnd_ && events_ == 1; }

    com::ComPtr<com::IDispatch> control_;
    com::ComPtr<com::IDispatch> backEnd_;
    long events_ = 0;

  private:
    std::filesystem::path folder_;
    com::PumpableHostLoop loop_;
    com::ComPtr<com::IOleClientSite> site_;
    com::ComPtr<com::IDispatch> sink_;
    com::EventConnection connection_;
};

void ClearCalls(com::IDispatch* backEnd) {
    com::ComPtr<hostedsim::IHostedSimProbe> probe;
    if (com::SUCCEEDED(com::QueryInterface(backEnd, &probe)))
        probe->ClearCalls();
}

// cmdDial(ID, phone): control dispatch, gate, call table, C_CTISrv, back-end dispatch.
void BM_GatedCallToBackEnd(benchmark::State& state) {
    Bench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no logged-in control with the stand-in back-end");
        return;
    }
    const com::Variant args[] = {std::int16_t{1}, com::Variant("13800138000")};
    long n = 0;
    for (auto _ : state) {
        bench.control_->Invoke(21, com::DISPATCH_METHOD, args, nullptr);
        if (++n % 4096 == 0)
            ClearCalls(bench.backEnd_.Get());  // the back-end records every call
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GatedCallToBackEnd);

// calledRing from the back-end: the bridge's table, argument checks and the control's firing.
void BM_BackEndEventToHost(benchmark::State& state) {
    Bench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no logged-in control with the stand-in back-end");
        return;
    }
    const std::int16_t z = 0;
    const com::Variant args[] = {
        std::int32_t{6}, std::int16_t{1}, z, z, z, com::Variant("13800138000"), com::Variant(""), z, z, z,
        com::Variant("")};
    const long before = bench.events_;
    for (auto _ : state)
        bench.backEnd_->Invoke(hostedsim::kRaiseEvent, com::DISPATCH_METHOD, args, nullptr);
    if (bench.events_ - before != static_cast<long>(state.iterations()))
        state.SkipWithError("events were lost");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BackEndEventToHost);

}  // namespace

BENCHMARK_MAIN();
