/*
 * Plays the back-end control a container embeds. Invoke records an incoming call, passes it to
 * com::InvokeChecked with Handle as the handler, then writes the status into the record. Handle
 * stores properties and, while autoAnswer_ is on, lets Answer pick an event and send it through
 * the host loop. A kRaiseEvent method call and kAutoAnswer skip the recording, so a test can steer
 * the control without showing up in its own log. The list of live instances has a mutex; the
 * members of an instance have none and rely on the host thread.
 */
#include "sim/hosted/HostedSimControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "contract/HostedInterface.h"
#include "sim/hosted/HostedSimTypes.h"

namespace hostedsim {

namespace {

// The two functions are passed by address and not called here, so the type library is not built
// during static initialization.
const hostedapi::HostedIdentity kIdentity{kClsid, kDispatchIid, kEventsIid, &SimDispatch, &SimTypeLibrary};

constexpr com::DISPID kPasswordProperty = hostedapi::HostedPropertyId("password");
constexpr com::DISPID kLogin = hostedapi::HostedMethodId("login");

// The initial state a container may load: what a dialog resource gives its controls.
struct StateKey {
    const char* name;
    com::VarType type;
};
constexpr StateKey kStateKeys[] = {
    {"_ExtentX", com::VT_I4},
    {"_ExtentY", com::VT_I4},
    {"FontName", com::VT_BSTR},
    {"FontSize", com::VT_I2},
};

std::mutex g_instancesMutex;
// Raw pointers that own nothing: the constructor adds one and the destructor removes it. Counted
// references here would keep every instance alive.
std::vector<HostedSimControl*> g_instances;

// Texts in quotes, so that an empty one shows.
std::string ValueText(const com::Variant& v) {
    // The by-reference bit is masked off, so a BSTR passed by reference is quoted as well.
    if ((v.Type() & ~com::VT_BYREF) == com::VT_BSTR)
        return "\"" + v.Bstr() + "\"";
    return com::VariantText(v);
}

// "put password = ****", "call cmdDial(I2 1, BSTR "100")": passwords never in clear.
std::string TraceLine(const SimCall& call) {
    const com::MemberInfo* member = SimDispatch().FindMember(call.id);
    char id[16];
    std::snprintf(id, sizeof(id), "0x%08X", static_cast<unsigned>(call.id));
    // The flags are compared whole, so a property read also prints in the call form. An id without
    // a member prints in hex: 26 becomes 0x0000001A.
    std::string line = std::string(call.flags == com::DISPATCH_PROPERTYPUT ? "put " : "call ") +
                       (member ? member->name : std::string(id));
    const bool secret = call.id == kPasswordProperty || call.id == kLogin;
    line += call.flags == com::DISPATCH_PROPERTYPUT ? " = " : "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0)
            line += ", ";
        // Invoke fills types and args in pairs, so one index serves both. The type shown is the
        // caller's own, even where the value was copied out of a reference.
        line += com::VarTypeName(call.types[i]);
        line += " ";
        // Only the last argument is masked, which for a put is the value itself; earlier arguments
        // of a login stay readable.
        line += (secret && i + 1 == call.args.size()) ? "****" : ValueText(call.args[i]);
    }
    if (call.flags != com::DISPATCH_PROPERTYPUT)
        line += ")";
    if (com::FAILED(call.status))
        line += " -> " + com::FormatHResult(call.status);
    return line;
}

// The ten arguments of a line-state event (idle, dial ...) for `line` with `phone`.
std::vector<com::Variant> LineState(std::int16_t line, const std::string& phone) {
    // Typed like `line`, because a literal 0 is an int and could give the Variant another type.
    const std::int16_t zero = 0;
    return {line, zero, zero, zero, phone, std::string(), zero, zero, zero, std::string()};
}

}  // namespace

// Tracing is on when the variable is set at all, even to "0", since only the pointer is tested.
HostedSimControl::HostedSimControl(com::ModuleCounter* module)
    : HostedControl(module, kIdentity), trace_(std::getenv("Q5_HOSTED_SIM_TRACE")) {
    std::lock_guard lock(g_instancesMutex);
    g_instances.push_back(this);
}

HostedSimControl::~HostedSimControl() {
    {
        std::lock_guard lock(g_instancesMutex);
        std::erase(g_instances, this);
    }
}

std::vector<com::ComPtr<com::IDispatch>> HostedSimControl::LiveInstances() {
    std::lock_guard lock(g_instancesMutex);
    std::vector<com::ComPtr<com::IDispatch>> out;
    for (HostedSimControl* instance : g_instances)
        out.emplace_back(static_cast<com::IDispatch*>(instance));
    return out;
}

// ---- Dispatch ----

com::HRESULT HostedSimControl::Invoke(com::DISPID id, std::uint16_t flags, std::span<const com::Variant> args,
                                      com::Variant* result) {
    auto handler = [this](const com::Invocation& call) { return Handle(call); };
    // Handled ahead of the recording, so raised events do not appear in Calls(). With other flags
    // the id goes on to be recorded and checked like the rest.
    if (id == kRaiseEvent && (flags & com::DISPATCH_METHOD)) {
        if (result)
            *result = com::Variant();
        return RaiseEvent(args);
    }
    if (id == kAutoAnswer)
        return com::InvokeChecked(SimDispatch(), id, flags, args, result, handler);

    // Recorded as it came, before checking: the caller's types are what a test looks at.
    SimCall record;
    record.id = id;
    record.flags = flags;
    for (const com::Variant& arg : args) {
        record.types.push_back(arg.Type());
        // A by-reference string is stored as a value, because the caller's string may change or be
        // gone when a test reads the record.
        record.args.push_back(arg.BstrRef() ? com::Variant(arg.Bstr()) : arg);
    }
    // An index and not a reference: without a host loop Answer fires inside this call, and a sink
    // that calls back grows calls_ and may move its elements. The size check below covers a list
    // cleared meanwhile.
    const size_t index = calls_.size();
    calls_.push_back(std::move(record));
    const com::HRESULT hr = com::InvokeChecked(SimDispatch(), id, flags, args, result, handler);
    if (index < calls_.size()) {
        calls_[index].status = hr;
        if (trace_)
            std::fprintf(stderr, "hosted-sim: %s\n", TraceLine(calls_[index]).c_str());
    }
    return hr;
}

com::HRESULT HostedSimControl::Handle(const com::Invocation& call) {
    const com::DISPID id = call.member.id;
    if (id == kAutoAnswer) {
        if (call.IsPut())
            autoAnswer_ = call.Bool(0);
        if (call.IsGet())
            *call.result = autoAnswer_;
        return com::S_OK;
    }
    // Reads and writes both go to StoreProperty, and neither raises an event.
    if (call.member.kind == com::MemberKind::Property) {
        StoreProperty(call);
        return com::S_OK;
    }
    // With answers off a method still succeeds, and the test raises the event itself through
    // kRaiseEvent.
    if (autoAnswer_)
        Answer(call);
    return com::S_OK;
}

// The first argument is the event id, converted to VT_I4, and the rest goes out unchanged: (I2 5,
// BSTR "100") fires event 5 with the one argument "100". It fires before returning, without the
// host loop.
com::HRESULT HostedSimControl::RaiseEvent(std::span<const com::Variant> args) {
    if (args.empty())
        return com::DISP_E_BADPARAMCOUNT;
    com::Variant id;
    if (com::FAILED(com::VariantChangeType(&id, args[0], com::VT_I4)))
        return com::DISP_E_TYPEMISMATCH;
    Fire(id.I4(), args.subspan(1));
    return com::S_OK;
}

// The switch only chooses the event and copies its arguments out of `call`, so that they can
// outlive it; methods not listed raise nothing. For example, cmdDial(1, "100") gives dial with 1,
// 0, 0, 0, "100", "", 0, 0, 0, "".
void HostedSimControl::Answer(const com::Invocation& call) {
    com::DISPID event = 0;
    std::vector<com::Variant> args;
    switch (call.member.id) {
        case kLogin:
            event = hostedapi::HostedEventId("loginOK");  // on line 1
            args = {std::int16_t{1}};
            break;
        case hostedapi::HostedMethodId("cmdDial"):
            event = hostedapi::HostedEventId("dial");
            args = LineState(call.I2(0), call.Bstr(1));
            break;
        case hostedapi::HostedMethodId("cmdOnHook"):
            event = hostedapi::HostedEventId("idle");
            args = LineState(call.I2(0), std::string());
            break;
        case hostedapi::HostedMethodId("cmdSetNoDisturb"):  // NoDisturbCtrl with the flag as result
            event = hostedapi::HostedEventId("NoDisturbCtrl");
            // cmdSetNoDisturb(2, true) gives (2, 0, 1).
            args = {call.I2(0), std::int16_t{0}, std::int16_t(call.Bool(1) ? 1 : 0)};
            break;
        case hostedapi::HostedMethodId("cmdGetOtherIDTisStatu"):  // the other line is idle
            event = hostedapi::HostedEventId("otherIDTisInfoArrival");
            args = {call.I2(0),      call.I2(1),    call.I2(2),    std::int16_t{0}, std::int16_t{0},
                    std::int16_t{0}, std::string(), std::string(), std::int16_t{0}};
            break;
        case hostedapi::HostedMethodId("cmdGetVersionInfo"):
            event = hostedapi::HostedEventId("versionInfoArrival");
            args = {call.I2(0), std::string("hosted-sim 1.0")};
            break;
        default:
            return;
    }
    // Without a site or a loop the event fires at once, so the sink sees it before the method has
    // returned.
    com::IHostLoop* loop = Site() ? Site()->GetHostLoop() : nullptr;
    if (!loop) {
        Fire(event, args);
        return;
    }
    // Held by the posted closure, so the control outlives its container's last reference until the
    // event has fired.
    com::ComPtr<HostedSimControl> self(this);
    loop->Post([self, event, args = std::move(args)] { self->Fire(event, args); });
}

// ---- Persistence ----

com::HRESULT HostedSimControl::InitNew() {
    loaded_.clear();
    return com::S_OK;
}

com::HRESULT HostedSimControl::Load(com::IPropertyBag* bag) {
    if (!bag)
        return com::E_POINTER;
    // Cleared only after the null check, so a refused call leaves the earlier state in place.
    loaded_.clear();
    for (const StateKey& key : kStateKeys) {
        com::Variant value;
        // A key the bag cannot supply is skipped and is no failure: a bag with only FontSize
        // leaves one entry.
        if (com::SUCCEEDED(bag->Read(key.name, &value, key.type)))
            loaded_.emplace_back(key.name, value);
    }
    return com::S_OK;
}

com::HRESULT HostedSimControl::Save(com::IPropertyBag* bag, bool /*clearDirty*/, bool /*saveAllProperties*/) {
    if (!bag)
        return com::E_POINTER;
    // Writes just what Load kept, so nothing after InitNew. The first failure ends it, with the
    // earlier entries already written.
    for (const auto& [name, value] : loaded_) {
        const com::HRESULT hr = bag->Write(name, value);
        if (com::FAILED(hr))
            return hr;
    }
    return com::S_OK;
}

// ---- Probe ----

std::vector<SimCall> HostedSimControl::Calls() {
    return calls_;
}

void HostedSimControl::ClearCalls() {
    calls_.clear();
}

std::vector<std::pair<std::string, com::Variant>> HostedSimControl::LoadedState() {
    return loaded_;
}

bool HostedSimControl::IsActive() {
    return active_;
}

}  // namespace hostedsim
