// Cost of the hosted back-end bridge: a gated method from the host through the control to the
// stand-in back-end, and a back-end event through the bridge to the host's sink.
#include <benchmark/benchmark.h>

#include <string>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/HostLoop.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/ModuleRegistration.h"
#include "sim/host/TempProgramFolder.h"
#include "sim/hosted/HostedSim.h"

namespace {

constexpr com::CLSID kTelvaneClsid = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");

// A control with PBX type 0 embedding the stand-in, logged in, with a sink counting events.
class Bench {
  public:
    Bench() {
        folder_.WriteFile("pbxtype.ini",
                          "[system]\npbxtype=0\nhostedclsid={ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}\n");
        if (com::FAILED(q5::sim::RegisterModule(TELVANE_MODULE_PATH)) ||
            com::FAILED(q5::sim::RegisterModule(HOSTEDSIM_MODULE_PATH)) ||
            com::FAILED(embedded_.Create(kTelvaneClsid))) {
            return;
        }
        com::PutProperty(control(), 3, com::Variant("127.0.0.1"));  // remoteHostIP
        site_ = com::ComPtr<com::IOleClientSite>::Attach(new q5::sim::LoopSite(&loop_));
        embedded_.Embed(site_.Get());
        const com::InterfaceInfo* events = com::DefaultSourceOf(control());
        embedded_.Listen(events, events->iid,
                         [this](com::DISPID, const com::MemberInfo*, std::span<const com::Variant>) {
                             ++events_;
                             return com::S_OK;
                         });
        com::CallMethod(control(), 13, {"8001", "pw"});  // login; the stand-in answers loginOK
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
        embedded_.Close();
        backEnd_.Reset();
        loop_.Shutdown();
    }
    bool Ready() const { return backEnd_ && events_ == 1; }
    com::IDispatch* control() const { return embedded_.control().Get(); }

    com::ComPtr<com::IDispatch> backEnd_;
    long events_ = 0;

  private:
    q5::sim::TempProgramFolder folder_{"hosted-bench"};
    com::PumpableHostLoop loop_;
    com::ComPtr<com::IOleClientSite> site_;
    q5::sim::EmbeddedControl embedded_;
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
        bench.control()->Invoke(21, com::DISPATCH_METHOD, args, nullptr);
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
