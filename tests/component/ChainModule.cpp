// A module whose static objects create an object of another module (the test module's Counter)
// while it is being loaded and again while it is being unloaded, as a module built on the component
// layer may: activation must not hold its own lock while it loads or unloads a module.
#include "TestModule.h"
#include "component/Activation.h"
#include "component/ModuleEntry.h"

namespace {

com::HRESULT CreateCounter() {
    com::ComPtr<com::IUnknown> counter;
    return com::CoCreateInstance(testmodule::kCounterClsid, &counter);
}

struct CreatesCountersWhileLoaded {
    CreatesCountersWhileLoaded() : whileLoading(CreateCounter()) {}
    ~CreatesCountersWhileLoaded() { CreateCounter(); }
    com::HRESULT whileLoading;
};
CreatesCountersWhileLoaded g_counters;

class Link final : public com::Object<com::IUnknown> {
  public:
    explicit Link(com::ModuleCounter* module) : Object(module) {}
};

const com::ServedModule& Served() {
    static const com::TypeLibraryInfo library{chainmodule::kLibId, "LinkLib", 1, 0, "", {}, {}};
    static const com::ServedModule served{
        &library,
        {{{chainmodule::kLinkClsid, "", "Q5Test.Link.1", "Link", "Apartment"}, &com::ClassObjectOf<Link>}}};
    return served;
}

}  // namespace

COM_MODULE_ENTRY_POINTS(Served)

COM_EXPORT com::HRESULT ActivationWhileLoading() {
    return g_counters.whileLoading;
}
