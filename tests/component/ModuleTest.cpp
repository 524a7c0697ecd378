/*
 * Checks how a module keeps count of what is alive in it, hands out class factories and registers
 * itself, all inside the test process without loading a library. A ModuleCounter is passed to the
 * factory lookup and from there to every object the factory makes, and the module may unload only
 * when the count is back to zero. The served-module tests add a table of classes that drives both
 * registration and lookup by class id. The last test covers the names and texts of status codes.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "component/Dispatch.h"
#include "component/Module.h"
#include "component/ModuleEntry.h"

namespace {

using namespace com;

// The description has no members. Its id also serves below as one that neither a factory nor an
// object answers to.
const InterfaceInfo kEmpty{MakeGuid("{31313131-3131-3131-3131-313131313131}"), "_DEmpty", 0, "", {}};

class Thing final : public Object<DispatchImpl<>> {
  public:
    // Passing the module on to Object is what makes each Thing count for it while it lives.
    explicit Thing(ModuleCounter* module) : Object(module) {}
    const InterfaceInfo* GetTypeInfo() override { return &kEmpty; }

  protected:
    HRESULT Handle(const Invocation&) override { return S_OK; }
};

const CLSID kThing = MakeGuid("{32323232-3232-3232-3232-323232323232}");

TEST(ComponentModule, TheModuleCountsObjectsFactoriesAndLocksUntilAllAreGone) {
    ModuleCounter module;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObjectFor<Thing>(kThing, &module, kThing, IClassFactory::kIid, factory.PutVoid()),
              S_OK);
    EXPECT_FALSE(module.CanUnload()) << "a live factory holds the module";

    ComPtr<IDispatch> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, a.PutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, b.PutVoid()), S_OK);
    // Three is the factory and the two objects a and b.
    EXPECT_EQ(module.Count(), 3);
    // The lock adds one of its own to the count and is not tied to this factory, so it outlasts
    // the release of the factory and both objects.
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    a.Reset();
    b.Reset();
    EXPECT_EQ(module.Count(), 1) << "the server lock remains";
    // A second factory can take back the lock set through the first, because the lock is kept by
    // the module. The count falls to zero only when this factory has gone as well.
    ASSERT_EQ(GetClassObjectFor<Thing>(kThing, &module, kThing, IClassFactory::kIid, factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    EXPECT_TRUE(module.CanUnload());
}

TEST(ComponentModule, FactoriesRefuseWhatTheyCannotServe) {
    ModuleCounter module;
    // The pointer starts as a non-null marker, so the check for null proves that the failing call
    // cleared it. A caller can then test the pointer without having looked at the code.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetClassObjectFor<Thing>(kThing, &module, kEmpty.iid, IClassFactory::kIid, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObjectFor<Thing>(kThing, &module, kThing, IClassFactory::kIid, factory.PutVoid()),
              S_OK);
    ComPtr<IDispatch> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, outer.PutVoid()), S_OK);
    object = reinterpret_cast<void*>(1);
    // A non-null outer object asks for aggregation, which the factory refuses whatever interface
    // is wanted.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IDispatch::kIid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, kEmpty.iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // With the good object and the factory released, anything still counted would be an instance
    // left over from the refused calls.
    outer.Reset();
    factory.Reset();
    EXPECT_TRUE(module.CanUnload()) << "a refused instance was deleted";
}

// A module described once: its type library and two classes, registered from its own file, served by
// their class ids, and removed again.
class ComponentServedModule : public testsupport::RegistryTest {
  protected:
    // The module path stays empty here, since RegisterModule fills it in for every class from its
    // own argument.
    static ClassRegistration Entry(const CLSID& clsid, const char* progId) {
        ClassRegistration entry;
        entry.clsid = clsid;
        entry.progId = progId;
        entry.typeName = progId;
        entry.threadingModel = "Apartment";
        return entry;
    }
    // Members are initialised in the order of declaration, and served_ reads kOther while it is
    // being built, so kOther has to stay above it.
    const CLSID kOther = MakeGuid("{33333333-3333-3333-3333-333333333333}");
    const TypeLibraryInfo library_{
        MakeGuid("{34343434-3434-3434-3434-343434343434}"), "ThingLib", 2, 1, "", {}, {}};
    // Both ids lead to the same C++ class, so the tests can tell the entries apart by id and
    // ProgID only.
    const ServedModule served_{&library_,
                               {{Entry(kThing, "Thing.One.1"), &ClassObjectOf<Thing>},
                                {Entry(kOther, "Thing.Two.1"), &ClassObjectOf<Thing>}}};
};

TEST_F(ComponentServedModule, RegistersEveryClassFromTheModulesFileAndRemovesThemAgain) {
    ASSERT_EQ(RegisterModule(served_, "/opt/things/libthing.so"), S_OK);
    ClassRegistry registry(registryPath_);
    TypeLibRegistration lib;
    ASSERT_EQ(registry.FindTypeLib(library_.libid, &lib), S_OK);
    // The version text is put together from the two numbers of library_, 2 and 1.
    EXPECT_EQ(lib.version, "2.1");
    EXPECT_EQ(lib.modulePath, "/opt/things/libthing.so");
    for (const CLSID& clsid : {kThing, kOther}) {
        ClassRegistration entry;
        ASSERT_EQ(registry.FindClass(clsid, &entry), S_OK);
        EXPECT_EQ(entry.modulePath, "/opt/things/libthing.so");
    }
    CLSID byProgId{};
    ASSERT_EQ(registry.FindProgId("Thing.Two.1", &byProgId), S_OK);
    EXPECT_EQ(byProgId, kOther);

    // No path is needed to unregister: the ids in the table are enough to find the entries.
    ASSERT_EQ(UnregisterModule(served_), S_OK);
    ClassRegistration gone;
    EXPECT_EQ(registry.FindClass(kThing, &gone), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registry.FindClass(kOther, &gone), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registry.FindTypeLib(library_.libid, &lib), REGDB_E_CLASSNOTREG);
    // An empty path is refused with the type library's code, not a class's.
    EXPECT_EQ(RegisterModule(served_, ""), SELFREG_E_TYPELIB) << "a module that cannot tell its own file";
}

TEST_F(ComponentServedModule, ServesTheClassesItListsAndNoOther) {
    ModuleCounter module;
    for (const CLSID& clsid : {kThing, kOther}) {
        // Factory and object are local to the loop body, so both are released before the next id
        // is tried and the count is 2 each time, not 4 on the second round.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(GetServedClassObject(served_, &module, clsid, IClassFactory::kIid, factory.PutVoid()),
                  S_OK);
        ComPtr<IDispatch> thing;
        EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, thing.PutVoid()), S_OK);
        EXPECT_EQ(module.Count(), 2) << "the factory and its object count for the module";
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetServedClassObject(served_, &module, kEmpty.iid, IClassFactory::kIid, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // With no place to put the result the call returns E_POINTER, even for a class that is served.
    EXPECT_EQ(GetServedClassObject(served_, &module, kThing, IClassFactory::kIid, nullptr), E_POINTER);
    EXPECT_TRUE(module.CanUnload());
}

TEST(ComponentModule, StatusNamesAndTexts) {
    EXPECT_EQ(FormatHResult(DISP_E_TYPEMISMATCH), "0x80020005");
    EXPECT_EQ(FormatHResult(S_OK), "0x00000000");
    EXPECT_EQ(HResultName(REGDB_E_CLASSNOTREG), "REGDB_E_CLASSNOTREG");
    EXPECT_EQ(HResultName(SELFREG_E_CLASS), "SELFREG_E_CLASS");
    // A code without a known name gives an empty string, so a caller can fall back on the number
    // from FormatHResult.
    EXPECT_EQ(HResultName(MakeHResult(0x8FFF0000)), "");
    EXPECT_TRUE(FAILED(E_FAIL));
    // S_FALSE is not S_OK but still a success: the macros look only at the sign, and success codes
    // are not negative.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

}  // namespace
