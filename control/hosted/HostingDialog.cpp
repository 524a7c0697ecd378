// The hosting dialog (resource 102) of PBX type 0: it embeds the outside back-end control as
// control 201, forwards login, logout and the gated methods to it through C_CTISrv, and re-raises
// its events as the control's own. Everything here runs on the host's UI thread.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "base/platform/FileLayout.h"
#include "base/settings/IniFile.h"
#include "base/settings/PbxTypeFile.h"
#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/EventSink.h"
#include "component/PropertyBag.h"
#include "contract/HostedInterface.h"
#include "control/HostedBackend.h"
#include "control/TypeLibrary.h"
#include "control/hosted/C_CTISrv.h"
#include "control/hosted/HostedCallTable.h"
#include "control/hosted/HostingDialogTemplate.h"

namespace telvane {

namespace {

using q5::base::WriteControlLog;

// The same six characters whatever the password's length, so the log does not give that away
// either.
constexpr const char* kPasswordMask = "******";
// Message boxes of the module carry its name as caption.
constexpr const char* kModuleName = "Telvane";

// The site the dialog gives its hosted control: the control's own host loop and message boxes.
class HostedControlSite final : public com::Object<com::IOleClientSite> {
  public:
    // The parent must not be null, as both getters forward to it unchecked; the dialog creates
    // this site only when the control has one.
    explicit HostedControlSite(com::ComPtr<com::IOleClientSite> parent) : parent_(std::move(parent)) {}
    com::IHostLoop* GetHostLoop() override { return parent_->GetHostLoop(); }
    com::IMessageBoxService* GetMessageBoxService() override { return parent_->GetMessageBoxService(); }

  private:
    com::ComPtr<com::IOleClientSite> parent_;
};

// Shared with the event sink, which the hosted control may still call while the dialog goes away
// under a sink of the control.
struct EventRelay {
    // Null once the dialog is gone. It is atomic because it is the one field that changes after
    // the events are connected.
    std::atomic<HostedEventTarget*> target{nullptr};
    // This and the loop are set before the sink is connected and not changed afterwards, so the
    // sink can read them from any thread.
    std::thread::id hostThread;
    // Null when the control has no site; events are then raised on whatever thread they arrive.
    com::IHostLoop* loop = nullptr;
};

// The hosted arguments as the control's event declares them: I2 and I4 as numbers, BOOL as a
// boolean, texts as texts; variants and texts by reference pass as they came.
bool CoerceEventArgs(const com::MemberInfo& event, const std::vector<com::Variant>& in,
                     std::vector<com::Variant>* out, com::DISPID hosted) {
    // The count includes the empty text the relay may have added: an event declared with three
    // parameters accepts two hosted arguments only if its row adds the third.
    if (in.size() != event.params.size()) {
        WriteControlLog(nullptr, 4, "CTISrv event 0x%X: %s takes %zu arguments, %zu came; not raised.",
                        static_cast<unsigned>(hosted), event.name.c_str(), event.params.size(), in.size());
        return false;
    }
    out->assign(in.size(), com::Variant());
    for (size_t i = 0; i < in.size(); ++i) {
        const com::ParamInfo& param = event.params[i];
        if (param.byRef || param.type == com::VT_VARIANT) {
            (*out)[i] = in[i];
        } else if (com::FAILED(com::VariantChangeType(&(*out)[i], in[i], param.type))) {
            WriteControlLog(nullptr, 4, "CTISrv event 0x%X: argument %s of %s is no %s; not raised.",
                            static_cast<unsigned>(hosted), param.name.c_str(), event.name.c_str(),
                            com::VarTypeName(param.type));
            return false;
        }
    }
    return true;
}

// Raises up to two control events for one hosted event, on the calling thread. OnHostedEvent is
// what brings the call to the host thread.
void RelayHostedEvent(EventRelay& relay, com::DISPID hosted, std::span<const com::Variant> args) {
    const hostedapi::HostedEventRow* row = hostedapi::FindHostedEvent(hosted);
    if (!row) {
        WriteControlLog(nullptr, 8, "CTISrv event 0x%X is not raised.", static_cast<unsigned>(hosted));
        return;
    }
    std::vector<com::Variant> values(args.begin(), args.end());
    // Appended before the count is checked, so the arguments match the control event's
    // declaration.
    if (row->addsEmptyText)
        values.emplace_back(std::string());
    for (const char* name : {row->name, row->then}) {
        // Loaded again for each event, because a handler of the first may destroy the dialog,
        // which clears the target; the second event is then dropped.
        HostedEventTarget* target = relay.target.load();
        if (!name || !target)
            continue;
        const com::MemberInfo* event = EventInterface().FindMember(name);
        std::vector<com::Variant> coerced;
        // Leaves the function, not just this round: when the first event can't be raised, the
        // second isn't either.
        if (!event || !CoerceEventArgs(*event, values, &coerced, hosted))
            return;
        target->RaiseHostedEvent(event->id, coerced);
    }
}

// The control's events belong to the host thread. A back-end that raises from a thread of its own
// gets its event raised there later, with texts copied: a text by reference would not outlive it.
void OnHostedEvent(const std::shared_ptr<EventRelay>& relay, com::DISPID hosted,
                   std::span<const com::Variant> args) {
    if (std::this_thread::get_id() == relay->hostThread || !relay->loop) {
        RelayHostedEvent(*relay, hosted, args);
        return;
    }
    std::vector<com::Variant> copied;
    for (const com::Variant& arg : args)
        copied.push_back(arg.BstrRef() ? com::Variant(arg.Bstr()) : arg);
    // The posted call holds its own share of the relay and its own arguments. If the dialog is
    // destroyed before the loop runs it, the relay still exists, its target is null and nothing is
    // raised.
    relay->loop->Post(
        [relay, hosted, copied = std::move(copied)] { RelayHostedEvent(*relay, hosted, copied); });
}

// Owns the hosted control from CreateWindow to DestroyWindow. Creation may fail at several points,
// and the dialog then stays up without a bound back-end: login, logout and forwarded calls do
// nothing until it is destroyed and created again.
class HostingDialog final : public HostedBackend {
  public:
    explicit HostingDialog(HostedEventTarget& control) : control_(control) {}
    // Also runs after an explicit DestroyWindow, so the teardown has to cope with members that are
    // already empty.
    ~HostingDialog() override { DestroyWindow(); }

    void CreateWindow() override;
    void DestroyWindow() override;
    void Login(std::span<const HostedPut> puts, const std::string& userName,
               const std::string& password) override;
    void Logout() override;
    void Call(const MethodRow& method, std::span<const com::Variant> args) override;

  private:
    void CreateHostedControl(const com::CLSID& clsid, const std::string& clsidText);
    void ShowNotImplemented(const char* text);
    void Put(com::DISPID id, const char* name, const com::Variant& value, bool secret);

    // Not owned; the control must outlive the dialog.
    HostedEventTarget& control_;
    const DialogTemplate& template_ = HostingDialogTemplate();
    bool created_ = false;
    com::ComPtr<com::IUnknown> hosted_;  // control 201
    com::ComPtr<com::IOleObject> hostedOle_;
    // Bound as the last step of a successful creation, so IsBound tells whether there is a
    // back-end to call.
    C_CTISrv ctiSrv_;
    com::EventConnection events_;
    // Shared with the sink and with posted events, which may hold it longer than the dialog does.
    std::shared_ptr<EventRelay> relay_;
};

// A second call does nothing while the dialog stands, even if the first created no back-end. A
// changed setting therefore takes effect only after DestroyWindow.
void HostingDialog::CreateWindow() {
    if (created_)
        return;
    created_ = true;  // the dialog stands even when its control cannot be created
    const std::vector<std::string> layers = q5::base::SettingsLayers(q5::base::kPbxTypeFileName);
    const std::string clsidText = q5::base::ReadHostedClsid(layers);
    if (clsidText.empty()) {
        // Names every file that was searched: layers A and B are logged as "A nor B".
        std::string files;
        for (const std::string& layer : layers)
            files += (files.empty() ? "" : " nor ") + layer;
        WriteControlLog(
            this, 5, "CTISrv: no hostedclsid in section [system] of %s, the hosted back-end is not created.",
            files.c_str());
        return;
    }
    const auto clsid = com::ParseGuid(clsidText);
    if (!clsid) {
        WriteControlLog(this, 5,
                        "CTISrv: hostedclsid:[%s] is not a class id, the hosted back-end is not created.",
                        clsidText.c_str());
        return;
    }
    // Hosting its own class would make the control forward its calls to another instance of
    // itself.
    if (*clsid == kControlClsid) {
        WriteControlLog(
            this, 5, "CTISrv: hostedclsid:[%s] is this control itself, the hosted back-end is not created.",
            clsidText.c_str());
        return;
    }
    CreateHostedControl(*clsid, clsidText);
}

// As a dialog creates an embedded control: site first, then the initial state of the resource,
// then activation; the events are connected last.
void HostingDialog::CreateHostedControl(const com::CLSID& clsid, const std::string& clsidText) {
    com::ComPtr<com::IUnknown> hosted;
    const com::HRESULT hr = com::CoCreateInstance(clsid, &hosted);
    if (com::FAILED(hr)) {
        WriteControlLog(this, 5, "CTISrv: hosted back-end %s is not created: %s %s", clsidText.c_str(),
                        com::FormatHResult(hr).c_str(), com::LastActivationError().c_str());
        return;
    }
    // Calls can reach the back-end only through this interface, so without it the new object is
    // released on return and no member is set.
    com::ComPtr<com::IDispatch> dispatch;
    if (com::FAILED(com::QueryInterface(hosted.Get(), &dispatch))) {
        WriteControlLog(this, 5, "CTISrv: hosted back-end %s has no dispatch interface, it is not used.",
                        clsidText.c_str());
        return;
    }
    com::ComPtr<com::IOleClientSite> site(control_.HostSite());
    com::ComPtr<com::IOleObject> ole;
    // Without a site the OLE interface isn't even asked for, so the control is neither activated
    // below nor closed in DestroyWindow.
    if (site && com::SUCCEEDED(com::QueryInterface(hosted.Get(), &ole))) {
        ole->SetClientSite(com::MakeObject<HostedControlSite>(site).Get());
    }
    com::ComPtr<com::IPersistPropertyBag> persist;
    // A control that cannot load from a property bag skips this step and keeps its own defaults.
    if (com::SUCCEEDED(com::QueryInterface(hosted.Get(), &persist))) {
        auto bag = com::MakeObject<com::PropertyBag>();
        for (const auto& [name, value] : HostedControlInitialState())
            bag->Write(name, value);
        persist->Load(bag.Get());
    }
    if (ole) {
        const com::HRESULT activated = ole->CreateControlWindow();
        // A failed activation is only logged: the control stays in use and is bound below, since
        // its methods are called by dispatch and not through a window.
        if (com::FAILED(activated)) {
            WriteControlLog(this, 5, "CTISrv: hosted back-end %s did not activate: %s", clsidText.c_str(),
                            com::FormatHResult(activated).c_str());
        }
    }

    // Filled completely before the sink is connected, because an event may arrive as soon as
    // Connect has been called.
    relay_ = std::make_shared<EventRelay>();
    relay_->target = &control_;
    relay_->hostThread = std::this_thread::get_id();
    relay_->loop = site ? site->GetHostLoop() : nullptr;
    // The event interface comes from the hosted object's own class description, so its IID need
    // not be known here.
    const com::InterfaceInfo* source = com::DefaultSourceOf(hosted.Get());
    if (source) {
        // The sink captures the relay and not this dialog, so a late event finds a cleared target
        // instead of a destroyed object. It answers S_OK in every case; an event that is not
        // raised shows only in the log.
        auto sink = com::MakeEventSink(source, [relay = relay_](com::DISPID id, const com::MemberInfo*,
                                                                std::span<const com::Variant> args) {
            OnHostedEvent(relay, id, args);
            return com::S_OK;
        });
        const com::HRESULT advised = events_.Connect(hosted.Get(), source->iid, sink.Get());
        // Not fatal: calls still go out, but the back-end's answers, which come as events, are not
        // raised.
        if (com::FAILED(advised)) {
            WriteControlLog(this, 5, "CTISrv: events of hosted back-end %s are not connected: %s",
                            clsidText.c_str(), com::FormatHResult(advised).c_str());
        }
    } else {
        WriteControlLog(this, 5,
                        "CTISrv: hosted back-end %s names no event interface, its events are not raised.",
                        clsidText.c_str());
    }
    // The members are set only here, after the last early return, so a failed creation leaves
    // nothing half bound.
    hosted_ = std::move(hosted);
    hostedOle_ = std::move(ole);
    ctiSrv_.AttachDispatch(std::move(dispatch));
    WriteControlLog(this, 8, "CTISrv: hosted back-end %s created as control %d of dialog %d.",
                    clsidText.c_str(), kHostedControlId, template_.resourceId);
}

// The order matters. Clearing the target first silences events that the back-end raises while it
// is being closed, and those already posted to the loop. Close comes before the last references
// are dropped, and resetting the flag lets CreateWindow start over.
void HostingDialog::DestroyWindow() {
    if (relay_)
        relay_->target = nullptr;
    relay_.reset();
    events_.Disconnect();
    ctiSrv_.ReleaseDispatch();
    if (hostedOle_)
        hostedOle_->Close();
    hostedOle_.Reset();
    hosted_.Reset();
    created_ = false;
}

// Neither log form contains the value itself, so a put that is not marked secret shows only its
// name, DISPID and result.
void HostingDialog::Put(com::DISPID id, const char* name, const com::Variant& value, bool secret) {
    const com::HRESULT hr = ctiSrv_.SetProperty(id, value);
    if (secret) {
        WriteControlLog(this, 8, "CTISrv put %s:%s, dispid:0x%08X, result:%s", name, kPasswordMask,
                        static_cast<unsigned>(id), com::FormatHResult(hr).c_str());
    } else {
        WriteControlLog(this, 8, "CTISrv put %s, dispid:0x%08X, result:%s", name, static_cast<unsigned>(id),
                        com::FormatHResult(hr).c_str());
    }
}

// Puts the properties in the order given and then calls login, so the back-end has its settings
// when the login arrives. A failed put is logged but doesn't stop the rest or the login.
void HostingDialog::Login(std::span<const HostedPut> puts, const std::string& userName,
                          const std::string& password) {
    // Without a hosted control the login reaches no one, as when the dialog was never created.
    if (!ctiSrv_.IsBound())
        return;
    for (const HostedPut& put : puts)
        Put(put.row->id, put.row->name, put.value, put.row->secret);
    // Positional: the user name first, then the password.
    const com::Variant args[] = {userName, password};
    const com::HRESULT hr = ctiSrv_.InvokeHelper(hostedapi::HostedMethodId("login"), args);
    WriteControlLog(this, 8, "CTISrv login username:%s,password:%s, result:%s", userName.c_str(),
                    kPasswordMask, com::FormatHResult(hr).c_str());
}

void HostingDialog::Logout() {
    if (!ctiSrv_.IsBound())
        return;
    // Only the call's status is known here; the back-end's answer comes as an event.
    const com::HRESULT hr = ctiSrv_.InvokeHelper(hostedapi::HostedMethodId("logout"), {});
    WriteControlLog(this, 8, "CTISrv logout, result:%s", com::FormatHResult(hr).c_str());
}

// Forwards one gated method. Arguments are checked and converted before anything is sent, so the
// back-end gets a complete call or none.
void HostingDialog::Call(const MethodRow& method, std::span<const com::Variant> args) {
    const HostedCall call = HostedCallFor(method);
    // Tested before the binding, so the user sees the message box even when no back-end was
    // created.
    if (call.notImplemented) {
        ShowNotImplemented(call.notImplemented);
        return;
    }
    if (!call.hosted) {
        WriteControlLog(this, 5, "CTISrv %s is no gated method, nothing is sent.", method.name);
        return;
    }
    if (!ctiSrv_.IsBound())
        return;
    // The hosted method may take fewer parameters than the control's. If it takes two and the
    // control's method has three, the first two are passed and the third is dropped.
    const std::size_t count = hostedapi::ParamCount(call.hosted->params);
    const com::MemberInfo* member = DispatchInterface().FindMember(method.dispid);
    // Guards both index uses in the loop below: args[i] and member->params[i] must exist for every
    // i below count.
    if (!member || args.size() < count || member->params.size() < count) {
        WriteControlLog(this, 4, "CTISrv %s: %zu arguments, nothing is sent.", method.name, args.size());
        return;
    }
    // The back-end's parameters have the control's types: I2 as I2, BOOL as BOOL, texts as texts.
    std::vector<com::Variant> passed(count);
    for (size_t i = 0; i < count; ++i) {
        // One argument that does not convert gives up the whole call; those converted before it
        // are discarded.
        if (com::FAILED(com::VariantChangeType(&passed[i], args[i], member->params[i].type))) {
            WriteControlLog(this, 4, "CTISrv %s: argument %s is no %s, nothing is sent.", method.name,
                            member->params[i].name.c_str(), com::VarTypeName(member->params[i].type));
            return;
        }
    }
    const com::HRESULT hr = ctiSrv_.InvokeHelper(call.hosted->id, passed);
    WriteControlLog(this, 8, "CTISrv %s, dispid:0x%08X, result:%s", method.name,
                    static_cast<unsigned>(call.hosted->id), com::FormatHResult(hr).c_str());
}

// Both the site and its message box service may be missing; the text then goes to the log.
void HostingDialog::ShowNotImplemented(const char* text) {
    com::IOleClientSite* site = control_.HostSite();
    com::IMessageBoxService* boxes = site ? site->GetMessageBoxService() : nullptr;
    if (!boxes) {
        WriteControlLog(this, 5, "%s (no message box service: not shown)", text);
        return;
    }
    boxes->ShowMessageBox(text, kModuleName, com::MB_OK);
}

}  // namespace

// The dialog keeps a reference to the control, so destroy it before the control. Nothing is hosted
// until CreateWindow is called.
std::unique_ptr<HostedBackend> MakeHostingDialog(HostedEventTarget& control) {
    return std::make_unique<HostingDialog>(control);
}

}  // namespace telvane
