#include "tests/control/ControlHarness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/EventSink.h"
#include "component/Module.h"
#include "component/PropertyBag.h"

namespace telvane::test {

namespace {

class TestSite final : public com::Object<com::IOleClientSite> {
  public:
    explicit TestSite(com::IHostLoop* loop) : loop_(loop) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return nullptr; }

  private:
    com::IHostLoop* loop_;
};

com::HRESULT CallEntry(const char* name) {
    void* handle = nullptr;
    std::string error;
    com::HRESULT hr = com::LoadModule(ModulePath(), &handle, &error);
    if (com::FAILED(hr))
        return hr;
    void* entry = nullptr;
    hr = com::ModuleEntry(handle, name, &entry, &error);
    if (com::SUCCEEDED(hr))
        hr = reinterpret_cast<com::DllRegisterServerFn>(entry)();
    com::UnloadModule(handle);
    return hr;
}

}  // namespace

TestFolder::TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvane-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    setenv("Q5_PROGRAM_DIR", path_.c_str(), 1);
    setenv("Q5_REGISTRY", (path_ / "registry.ini").c_str(), 1);
}

TestFolder::~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TestFolder::WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TestFolder::ReadFile(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TestFolder::EnableControlLog() const {
    std::filesystem::create_directories(path_ / "Log2");
}

std::string TestFolder::ControlLog() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "telvane%Y%m%d.log", &local);
    std::ifstream in(path_ / "Log2" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ModulePath() {
    return TELVANE_MODULE_PATH;
}
com::HRESULT RegisterModule() {
    return CallEntry(com::kDllRegisterServer);
}
com::HRESULT UnregisterModule() {
    return CallEntry(com::kDllUnregisterServer);
}

ControlHost::ControlHost(const std::string& pbxIni) {
    if (!pbxIni.empty())
        folder_.WriteFile("pbxtype.ini", pbxIni);
    folder_.EnableControlLog();
    q5::sim::ServerOptions options;
    options.accounts.push_back({kExtension, kPassword, kLineId, 1});
    options.connectDelayMs = 50;
    server_ = std::make_unique<q5::sim::CtiServer>(options);
    EXPECT_TRUE(server_->Start(0).ok);

    EXPECT_EQ(RegisterModule(), com::S_OK);
    EXPECT_EQ(com::CoCreateInstance(kTelvaneClsid, &control_), com::S_OK) << com::LastActivationError();
    if (!control_)
        return;
    com::ComPtr<com::IPersistPropertyBag> persist;
    EXPECT_EQ(control_.As(&persist), com::S_OK);
    persist->InitNew();
    // Never the built-in LAN default: every test talks to the stand-in on loopback.
    Put("remoteHostIP", "127.0.0.1");
    Put("RemotePort", static_cast<std::int32_t>(server_->Port()));

    site_ = com::ComPtr<com::IOleClientSite>::Attach(new TestSite(&loop_));
    com::ComPtr<com::IOleObject> ole;
    EXPECT_EQ(control_.As(&ole), com::S_OK);
    ole->SetClientSite(site_.Get());
    EXPECT_EQ(ole->CreateControlWindow(), com::S_OK);

    // A sink with the event interface's names, so tests match events by name.
    com::ComPtr<com::IProvideClassInfo> info;
    EXPECT_EQ(control_.As(&info), com::S_OK);
    const com::InterfaceInfo* events = info->GetTypeLibrary()->FindInterface(kTelvaneEventsIid);
    EXPECT_NE(events, nullptr);
    sink_ = com::MakeEventSink(events, [this](com::DISPID id, const com::MemberInfo* member,
                                              std::span<const com::Variant> args) {
        events_.push_back({member ? member->name : "#" + std::to_string(id),
                           std::vector<com::Variant>(args.begin(), args.end()), std::this_thread::get_id()});
        if (onEvent_)
            onEvent_(events_.back());
        return com::S_OK;
    });
    EXPECT_EQ(connection_.Connect(control_.Get(), kTelvaneEventsIid, sink_.Get()), com::S_OK);
}

ControlHost::~ControlHost() {
    DestroyControl();
    server_->Stop();
    loop_.Shutdown();
}

void ControlHost::DestroyControl() {
    connection_.Disconnect();
    if (control_) {
        com::ComPtr<com::IOleObject> ole;
        if (com::SUCCEEDED(control_.As(&ole)))
            ole->Close();
    }
    control_.Reset();
}

com::HRESULT ControlHost::TryCall(const std::string& name, std::initializer_list<com::Variant> args,
                                  com::Variant* result) {
    com::DISPID id = 0;
    com::HRESULT hr = control_->GetIDsOfNames(name, &id);
    if (com::FAILED(hr))
        return hr;
    return control_->Invoke(id, com::DISPATCH_METHOD,
                            std::span<const com::Variant>(args.begin(), args.size()), result);
}

com::Variant ControlHost::Call(const std::string& name, std::initializer_list<com::Variant> args) {
    com::Variant result;
    EXPECT_EQ(TryCall(name, args, &result), com::S_OK) << name;
    return result;
}

com::Variant ControlHost::Get(const std::string& name) {
    com::DISPID id = 0;
    EXPECT_EQ(control_->GetIDsOfNames(name, &id), com::S_OK) << name;
    com::Variant value;
    EXPECT_EQ(control_->Invoke(id, com::DISPATCH_PROPERTYGET, {}, &value), com::S_OK) << name;
    return value;
}

void ControlHost::Put(const std::string& name, const com::Variant& value) {
    com::DISPID id = 0;
    EXPECT_EQ(control_->GetIDsOfNames(name, &id), com::S_OK) << name;
    EXPECT_EQ(
        control_->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span<const com::Variant>(&value, 1), nullptr),
        com::S_OK)
        << name;
}

void ControlHost::LoginOk() {
    Call("login", {kExtension, kPassword});
    ASSERT_TRUE(WaitEvent("loginOK").has_value()) << "no loginOK from the stand-in";
}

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

bool ControlHost::WaitRequests(const std::string& name, std::size_t count,
                               std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return server_->CountRequests(name) >= count; }, timeout);
}

bool ControlHost::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The loop wakes only for its own tasks; state of the server is looked at between short pumps.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop_.PumpFor(2ms);
    }
    return true;
}

}  // namespace telvane::test
