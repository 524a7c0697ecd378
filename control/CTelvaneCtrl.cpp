#include "control/CTelvaneCtrl.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "base/platform/FileLayout.h"
#include "base/settings/PbxTypeFile.h"
#include "contract/HostedInterface.h"
#include "contract/TypeSignature.h"
#include "control/AdapterCalls.h"
#include "control/TypeLibrary.h"
#include "control/ui/Dialogs.h"

namespace telvane {

namespace {

constexpr com::DISPID kMethodLogin = MethodDispid("login");
constexpr com::DISPID kMethodLogout = MethodDispid("logout");
constexpr com::DISPID kMethodAboutBox = MethodDispid("AboutBox");

constexpr std::int32_t kLoginType = PropertyDispid("loginType");
constexpr std::int32_t kRemoteHostIp = PropertyDispid("remoteHostIP");
constexpr std::int32_t kRemotePort = PropertyDispid("RemotePort");
constexpr std::int32_t kUserName = PropertyDispid("userName");
constexpr std::int32_t kPassword = PropertyDispid("password");
constexpr std::int32_t kPbxType = PropertyDispid("pbxType");
constexpr std::int32_t kSockStatu = PropertyDispid("sockStatu");

// Events whose firing changes the control's link state.
constexpr std::int32_t kEventLoginOk = EventDispid("loginOK");
constexpr std::int32_t kEventLoginErr = EventDispid("loginErr");
constexpr std::int32_t kEventErrorOccur = EventDispid("errorOccur");
constexpr std::int32_t kEventSockError = EventDispid("sockError");

// sockStatu as last reported.
constexpr std::int16_t kSockStatuLoggedIn = 7;
constexpr std::int16_t kSockStatuFailed = 9;

// The stored state: the property rows in their order, each in the type the control holds it in.
std::vector<com::PropertyDef> PropertyDefs() {
    std::vector<com::PropertyDef> defs;
    for (const PropertyRow& row : PropertyRows()) {
        const com::VarType held = VarTypeOf(row.held);
        com::Variant defaultValue;
        if (com::FAILED(com::VariantChangeType(&defaultValue, com::Variant(row.defaultValue), held)))
            throw std::logic_error(std::string("bad default of ") + row.name);
        defs.push_back({row.name, held, defaultValue, row.stored == Stored::Always});
    }
    return defs;
}

std::vector<HostedPut> HostedLoginPuts(const com::PropertySet& props) {
    std::vector<HostedPut> puts;
    for (const hostedapi::HostedPropertyRow& row : hostedapi::kHostedPropertyRows)
        puts.push_back({&row, props.Get(PropertyIndex(FindPropertyRow(row.name)->dispid))});
    return puts;
}

}  // namespace

CTelvaneCtrl::CTelvaneCtrl(com::ModuleCounter* module)
    : Object(module),
      props_(PropertyDefs(), com::PersistVersion{1, 0}),
      pbxTypeLayers_(q5::base::SettingsLayers(q5::base::kPbxTypeFileName)),
      events_(com::ConnectionPoint::Create(kEventsIid)),
      window_(
          [this](std::uint32_t msg, uintptr_t wparam, intptr_t lparam) {
              return WindowProc(msg, wparam, lparam);
          },
          [](std::uint32_t, uintptr_t, intptr_t lparam) { delete reinterpret_cast<EventRecord*>(lparam); }) {
    hosting_ = MakeHostingDialog(*this);
    // A host that stops taking events holds the link back (it stops reading) instead of letting the
    // queue grow; the room made by the host thread lets it read again.
    window_.SetBacklogLimits(kEventBacklogHigh, kEventBacklogLow, [this] {
        if (adapter_)
            adapter_->EventQueueHasRoom();
    });
    // A host that never loads or resets the state still sees the defaults.
    props_.Reset();
    ReadPbxTypeFile();
    loggedIn_ = false;
    adapter_ = std::make_unique<CCorvodll>(*this, q5::base::ReadSystemSettings(pbxTypeLayers_));
}

CTelvaneCtrl::~CTelvaneCtrl() {
    // The adapter stops its link first: its threads post to the window until then.
    adapter_.reset();
    window_.Destroy();
    if (hosting_)
        hosting_->DestroyWindow();
    hosting_.reset();
    if (events_)
        events_->UnadviseAll();
}

com::HRESULT CTelvaneCtrl::QueryInterfaceExtra(const com::IID& iid, void** object) {
    if (iid == kDispatchIid) {
        *object = static_cast<com::IDispatch*>(this);
        AddRef();
        return com::S_OK;
    }
    return com::E_NOINTERFACE;
}

const com::InterfaceInfo* CTelvaneCtrl::GetTypeInfo() {
    return &DispatchInterface();
}

com::HRESULT CTelvaneCtrl::FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) {
    return com::ConnectionPoint::Find({events_.Get()}, iid, point);
}

// ---- Persistence ----

com::HRESULT CTelvaneCtrl::GetClassID(com::CLSID* clsid) {
    if (!clsid)
        return com::E_POINTER;
    *clsid = kControlClsid;
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::InitNew() {
    // This returns pbxType to 2 as well; the value in the file comes back with the next
    // ReadPbxTypeFile, at window creation or login.
    props_.Reset();
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::Load(com::IPropertyBag* bag) {
    if (!bag)
        return com::E_POINTER;
    return props_.Load(bag);
}

com::HRESULT CTelvaneCtrl::Save(com::IPropertyBag* bag, bool clearDirty, bool /*saveAllProperties*/) {
    if (!bag)
        return com::E_POINTER;
    return props_.Save(bag, clearDirty);
}

// ---- Embedding ----

com::HRESULT CTelvaneCtrl::SetClientSite(com::IOleClientSite* site) {
    site_ = com::ComPtr<com::IOleClientSite>(site);
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::GetClientSite(com::IOleClientSite** site) {
    return site_.CopyTo(site);
}

// Needs SetClientSite first, with a site that has a host loop, since the event window runs on it.
// That window is made for every type, the hosted one only for type 0.
com::HRESULT CTelvaneCtrl::CreateControlWindow() {
    if (!site_ || !site_->GetHostLoop())
        return com::E_UNEXPECTED;
    if (!window_.Create(site_->GetHostLoop()))
        return com::E_UNEXPECTED;
    if (ReadPbxTypeFile() == 0)
        hosting_->CreateWindow();
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::DestroyControlWindow() {
    window_.Destroy();
    hosting_->DestroyWindow();
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::Close() {
    // The event window was created on the site's loop, so it goes before the site is released. The
    // adapter's session is not ended here; logout or the destructor does that.
    DestroyControlWindow();
    site_.Reset();
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::DoVerb(std::int32_t verb) {
    if (verb != com::OLEIVERB_PROPERTIES)
        return com::E_NOTIMPL;
    if (ShowPropertyPage(kPropPageCaption))
        return com::S_OK;
    q5::base::WriteControlLog(this, 5, "Properties: no UI toolkit is present.");
    return com::E_NOTIMPL;
}

const com::TypeLibraryInfo* CTelvaneCtrl::GetTypeLibrary() {
    return &TelvaneTypeLibrary();
}

com::CLSID CTelvaneCtrl::GetClassId() {
    return kControlClsid;
}

com::HRESULT CTelvaneCtrl::GetPages(std::vector<com::CLSID>* pages) {
    if (!pages)
        return com::E_POINTER;
    *pages = {kPropPageClsid};
    return com::S_OK;
}

// ---- Properties and methods ----

com::HRESULT CTelvaneCtrl::Handle(const com::Invocation& call) {
    return call.member.kind == com::MemberKind::Method ? HandleMethod(call) : HandleProperty(call);
}

com::HRESULT CTelvaneCtrl::HandleProperty(const com::Invocation& call) {
    const std::int32_t id = call.member.id;
    if (call.IsGet()) {
        *call.result = Prop(id);
        return com::S_OK;
    }
    const com::HRESULT hr = props_.Set(PropertyIndex(id), call.args[0]);
    if (com::FAILED(hr))
        return hr;
    if (id == kPbxType)
        q5::base::WritePbxType(q5::base::SettingsFileToWrite(q5::base::kPbxTypeFileName),
                               Prop(kPbxType).I2());
    return com::S_OK;
}

com::HRESULT CTelvaneCtrl::HandleMethod(const com::Invocation& call) {
    const MethodRow* row = FindMethodRow(call.member.id);
    if (!row)
        return com::DISP_E_MEMBERNOTFOUND;
    std::int32_t value = 0;
    switch (row->routing) {
        case Routing::Own:
            if (row->dispid == kMethodLogin)
                login(call.Bstr(0), call.Bstr(1));
            if (row->dispid == kMethodLogout)
                logout();
            if (row->dispid == kMethodAboutBox)
                AboutBox();
            return com::S_OK;
        case Routing::Gated:
            if (!loggedIn_)
                return com::S_OK;
            if (pbxType() != 0) {
                CallAdapter(*adapter_, call, &value);
            } else {
                hosting_->Call(*row, call.args);
            }
            return com::S_OK;
        case Routing::GatedValue:
            if (!loggedIn_) {
                value = -1;
            } else if (pbxType() != 0) {
                CallAdapter(*adapter_, call, &value);
            } else {
                value = 0;
            }
            *call.result = static_cast<std::int16_t>(value);
            return com::S_OK;
        case Routing::Direct:
            CallAdapter(*adapter_, call, &value);
            if (call.member.type == com::VT_I2)
                *call.result = static_cast<std::int16_t>(value);
            if (call.member.type == com::VT_I4)
                *call.result = value;
            return com::S_OK;
    }
    return com::DISP_E_MEMBERNOTFOUND;
}

void CTelvaneCtrl::login(const std::string& userName, const std::string& password) {
    SetProp(kUserName, userName);
    SetProp(kPassword, password);
    if (ReadPbxTypeFile() != 0) {
        adapter_->set_remoteHostIP(Prop(kRemoteHostIp).Bstr());
        adapter_->set_remotePort(Prop(kRemotePort).I4());
        adapter_->set_loginType(Prop(kLoginType).I2());
        adapter_->set_username(Prop(kUserName).Bstr());
        adapter_->set_password(Prop(kPassword).Bstr());
        adapter_->login(Prop(kUserName).Bstr(), Prop(kPassword).Bstr());
    } else {
        hosting_->Login(HostedLoginPuts(props_), Prop(kUserName).Bstr(), Prop(kPassword).Bstr());
    }
}

void CTelvaneCtrl::logout() {
    if (pbxType() == 0) {
        hosting_->Logout();
    } else {
        adapter_->logout();
    }
    loggedIn_ = false;
}

void CTelvaneCtrl::AboutBox() {
    if (!ShowAboutBox())
        q5::base::WriteControlLog(this, 5, "AboutBox: no UI toolkit is present.");
}

std::int16_t CTelvaneCtrl::ReadPbxTypeFile() {
    const bool dirty = props_.IsDirty();
    props_.Set(PropertyIndex(kPbxType), q5::base::ReadPbxType(pbxTypeLayers_));
    props_.SetDirty(dirty);  // a read of the file is no change of the stored state
    return pbxType();
}

std::int16_t CTelvaneCtrl::pbxType() const {
    return Prop(kPbxType).I2();
}

void CTelvaneCtrl::SetProp(std::int32_t dispid, const com::Variant& value) {
    props_.Set(PropertyIndex(dispid), value);
}

// ---- Events ----

bool CTelvaneCtrl::PostEventRecord(std::unique_ptr<EventRecord>& record) {
    EventRecord* raw = record.get();
    // Once the message is queued, the host thread may fire and recycle the record before this
    // function returns. After success only release may follow, as it does not touch the record
    // itself.
    if (!raw || !window_.QueueMessage(raw->message, 0, reinterpret_cast<intptr_t>(raw)))
        return false;
    record.release();  // the window owns it now
    return true;
}

void CTelvaneCtrl::WakeForEventRecords() {
    window_.Flush();
}

const std::atomic<bool>* CTelvaneCtrl::EventBacklog() const {
    return &window_.Backlogged();
}

intptr_t CTelvaneCtrl::WindowProc(std::uint32_t msg, uintptr_t /*wparam*/, intptr_t lparam) {
    // Ownership is taken before the checks, so a record whose message is out of range is freed
    // here; it does not return to the pool.
    std::unique_ptr<EventRecord> record(reinterpret_cast<EventRecord*>(lparam));
    if (!record || msg < kFirstEventMessage || msg > kLastEventMessage)
        return 0;
    // A sink may release the control while an event is going round.
    com::ComPtr<CTelvaneCtrl> keepAlive(this);
    FireRecord(*record);
    GiveBack(std::move(record));
    return 1;
}

void CTelvaneCtrl::GiveBack(std::unique_ptr<EventRecord> record) {
    if (firedRecords_.capacity() == 0)
        firedRecords_.reserve(kGiveBackGroup);
    firedRecords_.push_back(std::move(record));
    // Up to 63 records wait, and the 64th sends the group back. Give has to leave the vector
    // empty, or every later event would take the pool's lock.
    if (firedRecords_.size() >= kGiveBackGroup)
        records_.Give(firedRecords_);
}

void CTelvaneCtrl::ApplyControlEffect(std::int32_t eventDispid) {
    switch (eventDispid) {
        case kEventLoginOk:
            loggedIn_ = true;
            SetProp(kSockStatu, kSockStatuLoggedIn);
            break;
        // These three set sockStatu to 9 but leave loggedIn_ as it is, so after a successful login
        // gated methods still reach the back-end until logout.
        case kEventLoginErr:
        case kEventErrorOccur:
        case kEventSockError:
            SetProp(kSockStatu, kSockStatuFailed);
            break;
        default:
            break;
    }
}

void CTelvaneCtrl::FireRecord(const EventRecord& record) {
    // The record's values go to the sinks as they are: no copy per event.
    for (const FiredEvent& event : record.events) {
        // The state changes before the sinks run, so a handler of event 1 already reads sockStatu
        // as 7 and can call gated methods.
        ApplyControlEffect(event.dispid);
        events_->Fire(event.dispid, event.args);
    }
}

// Hosted events already come on the host thread, so they skip the queue and the sinks are called
// before this returns.
void CTelvaneCtrl::RaiseHostedEvent(std::int32_t dispid, std::span<const com::Variant> args) {
    com::ComPtr<CTelvaneCtrl> keepAlive(this);  // as in WindowProc
    ApplyControlEffect(dispid);
    events_->Fire(dispid, args);
}

}  // namespace telvane
