// A small module for the activation and registration tests: one class with a dispatch
// interface, an event interface and class information. Built twice; the build with
// BROKEN_REGISTRATION fails its self-registration the way a module whose class entry cannot
// be written does.

#include "TestModule.h"

#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/Dispatch.h"
#include "component/Module.h"
#include "component/Registry.h"

namespace {

using namespace com;
using namespace testmodule;

// One counter serves the whole module: DllGetClassObject passes it on to the Counters and
// DllCanUnloadNow asks it, so both have to use this same instance.
ModuleCounter gModule;

// The ids tie this table to the code: the class entry names its two interfaces by id, GetTypeInfo
// looks up kCounterIid here, and Handle switches on the member ids. value and changed are both 1
// without clashing, because they belong to different interfaces.
const TypeLibraryInfo kLibrary{
    kLibId,
    "CounterLib",
    1,
    0,
    "Counter test library",
    {{kCounterIid,
      "_DCounter",
      kInterfaceDispatchable,
      "Dispatch interface for Counter",
      {{kValue, "value", MemberKind::Property, {}, VT_I4},
       {kAdd, "add", MemberKind::Method, {{"n", VT_I4}}, VT_I4},
       {kEcho, "echo", MemberKind::Method, {{"text", VT_BSTR}, {"times", VT_I2}}, VT_BSTR},
       {kRename, "rename", MemberKind::Method, {{"text", VT_BSTR}}, VT_BSTR}}},
     {kCounterEventsIid,
      "_DCounterEvents",
      kInterfaceDispatchable | kInterfaceSource,
      "Event interface for Counter",
      {{kChanged, "changed", MemberKind::Method, {{"value", VT_I4}}, VT_EMPTY},
       {kRenamed, "renamed", MemberKind::Method, {{"text", VT_BSTR, true}}, VT_EMPTY}}}},
    {{kCounterClsid, "Counter", "Counter Class", kCounterIid, kCounterEventsIid}}};

class Counter final : public Object<DispatchImpl<>, IConnectionPointContainer, IProvideClassInfo> {
  public:
    explicit Counter(ModuleCounter* module)
        : Object(module), events_(ConnectionPoint::Create(kCounterEventsIid)) {}

    const InterfaceInfo* GetTypeInfo() override { return kLibrary.FindInterface(kCounterIid); }
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
        return ConnectionPoint::Find({events_.Get()}, iid, point);
    }
    const TypeLibraryInfo* GetTypeLibrary() override { return &kLibrary; }
    CLSID GetClassId() override { return kCounterClsid; }

  protected:
    // Arguments are read by their position in kLibrary, so echo takes its text from 0 and its
    // count from 1. Reordering parameters there means changing the indexes here.
    HRESULT Handle(const Invocation& call) override {
        switch (call.member.id) {
            case kValue:
                // Any call that is not a get counts as a put, with the new value in argument 0 and
                // no result written.
                if (call.IsGet()) {
                    *call.result = Variant(value_);
                } else {
                    value_ = call.I4(0);
                }
                return S_OK;
            case kAdd:
                value_ += call.I4(0);
                // Sinks hear the new total before the caller does: with value_ at 5, add(3) fires
                // changed(8) and then returns 8. The result is read from value_ after Fire.
                events_->Fire(kChanged, {Variant(value_)});
                *call.result = Variant(value_);
                return S_OK;
            case kEcho: {
                std::string out;
                // A count of zero or below skips the loop and gives an empty text.
                for (int i = 0; i < call.I2(1); ++i)
                    out += call.Bstr(0);
                *call.result = Variant(out);
                return S_OK;
            }
            case kRename: {
                // Sinks may rewrite the text; the object keeps what they leave.
                std::string text = call.Bstr(0);
                // Sinks receive the address of the local text, so name_ can be assigned only once
                // Fire is back. If a sink turns "a" into "b", rename("a") stores and returns "b".
                events_->Fire(kRenamed, {Variant::ByRef(&text)});
                name_ = text;
                *call.result = Variant(name_);
                return S_OK;
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    // Being private, it stops outside code from deleting a Counter or placing one on the stack. A
    // client may still hold the connection point, so its sinks are dropped here.
    ~Counter() override { events_->UnadviseAll(); }

    int32_t value_ = 0;
    std::string name_;
    ComPtr<ConnectionPoint> events_;
};

}  // namespace

COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    return GetClassObjectFor<Counter>(kCounterClsid, &gModule, clsid, iid, object);
}

COM_EXPORT HRESULT DllCanUnloadNow() {
    // S_FALSE is itself a success code, so a caller has to compare with S_OK; SUCCEEDED would
    // accept both answers.
    return gModule.CanUnload() ? S_OK : S_FALSE;
}

COM_EXPORT HRESULT DllRegisterServer() {
    // The address of a function inside this module identifies which loaded file to register.
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    ClassRegistry registry(RegistrationPath());
    if (FAILED(registry.RegisterTypeLib({kLibId, kLibrary.VersionText(), kLibrary.name, path})))
        return SELFREG_E_TYPELIB;
#ifdef BROKEN_REGISTRATION
    // The type library is registered by now, so this build fails halfway, with the class entry
    // unwritten.
    return SELFREG_E_CLASS;
#else
    ClassRegistration entry;
    entry.clsid = kCounterClsid;
    entry.modulePath = path;
    entry.progId = kProgId;
    entry.typeName = "Counter Class";
    entry.threadingModel = "Apartment";
    entry.miscStatus = 131473;
    entry.version = "1.0";
    entry.typeLib = kLibId;
    entry.control = true;
    if (FAILED(registry.RegisterClass(entry)))
        return SELFREG_E_CLASS;
    return S_OK;
#endif
}

COM_EXPORT HRESULT DllUnregisterServer() {
    ClassRegistry registry(RegistrationPath());
    // Both removals run before either result is looked at, so a failure in one does not keep the
    // other entry in place. If both fail, the type library's code is returned.
    HRESULT a = registry.UnregisterClass(kCounterClsid);
    HRESULT b = registry.UnregisterTypeLib(kLibId);
    if (FAILED(b))
        return SELFREG_E_TYPELIB;
    if (FAILED(a))
        return SELFREG_E_CLASS;
    return S_OK;
}
