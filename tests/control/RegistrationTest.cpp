// Self-registration into a temporary class registry, creation by ProgID and by class id, and
// removal.
#include <gtest/gtest.h>

#include "component/Activation.h"
#include "component/Registry.h"
#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Takes the module through its whole registered life. The first test registers it, reads back the
// entries for the control, the property page and the type library, creates objects from them, then
// unregisters and expects the lookups to fail. The order matters, since creation depends on the
// entries that registration wrote. The second test needs no registration: it loads the module by
// path and asks an exported function for its version texts.
constexpr com::CLSID kPropPageClsid = com::MakeGuid("{97D062E8-912D-4EDD-B7A8-D83B09859638}");
constexpr com::GUID kLibId = com::MakeGuid("{C410BBFB-CC7C-443D-8D03-5A43908E964A}");

TEST(ControlRegistration, RegisterCreateUnregister) {
    TestFolder folder;
    ASSERT_EQ(RegisterModule(), com::S_OK);

    // The same registry object is asked again after the removal, so it must notice changes made
    // since it was created.
    com::ClassRegistry registry;
    com::ClassRegistration control;
    ASSERT_EQ(registry.FindClass(kTelvaneClsid, &control), com::S_OK);
    EXPECT_EQ(control.modulePath, ModulePath());
    EXPECT_EQ(control.progId, "TELVANE.TelvaneCtrl.1");
    EXPECT_EQ(control.typeName, "Telvane Control");
    EXPECT_EQ(control.threadingModel, "Apartment");
    EXPECT_EQ(control.miscStatus, 131473u);
    EXPECT_EQ(control.typeLib, kLibId);
    EXPECT_TRUE(control.control);
    EXPECT_FALSE(control.insertable);
    com::ClassRegistration page;
    ASSERT_EQ(registry.FindClass(kPropPageClsid, &page), com::S_OK);
    EXPECT_EQ(page.progId, "TELVANE.TelvanePropPage.1");
    EXPECT_EQ(page.typeName, "Telvane Property Page");
    com::TypeLibRegistration lib;
    ASSERT_EQ(registry.FindTypeLib(kLibId, &lib), com::S_OK);
    EXPECT_EQ(lib.version, "1.0");
    EXPECT_EQ(lib.name, "TELVANELib");

    com::CLSID byProgId{};
    ASSERT_EQ(com::CLSIDFromProgID("TELVANE.TelvaneCtrl.1", &byProgId), com::S_OK);
    EXPECT_EQ(byProgId, kTelvaneClsid);
    // Both ids are equal by now, so the control is created twice, and the first object is released
    // before the second is made.
    for (const com::CLSID& clsid : {byProgId, kTelvaneClsid}) {
        com::ComPtr<com::IDispatch> object;
        ASSERT_EQ(com::CoCreateInstance(clsid, &object), com::S_OK) << com::LastActivationError();
        com::DISPID id = 0;
        // The upper-case spelling must find pbxType, because names ignore case. A newly created
        // control then gives the default 2 as a 16-bit value.
        ASSERT_EQ(object->GetIDsOfNames("PBXTYPE", &id), com::S_OK);
        com::Variant value;
        ASSERT_EQ(object->Invoke(id, com::DISPATCH_PROPERTYGET, {}, &value), com::S_OK);
        EXPECT_EQ(value, com::Variant(std::int16_t{2}));
    }
    com::ComPtr<com::IUnknown> pageObject;
    EXPECT_EQ(com::CoCreateInstance(kPropPageClsid, com::IUnknown::kIid, pageObject.PutVoid()), com::S_OK);

    // pageObject is still alive here: unregistering removes the entries and succeeds even while an
    // object of the module exists.
    ASSERT_EQ(UnregisterModule(), com::S_OK);
    com::ComPtr<com::IDispatch> gone;
    // After the removal the class id, the ProgID and the library id must all give the same "not
    // registered" status, and the failed creation must leave the pointer null.
    EXPECT_EQ(com::CoCreateInstance(kTelvaneClsid, &gone), com::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(gone, nullptr);
    com::CLSID none{};
    EXPECT_EQ(com::CLSIDFromProgID("TELVANE.TelvaneCtrl.1", &none), com::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registry.FindTypeLib(kLibId, &lib), com::REGDB_E_CLASSNOTREG);
}

TEST(ControlRegistration, ModuleCarriesItsVersion) {
    void* handle = nullptr;
    std::string error;
    ASSERT_EQ(com::LoadModule(ModulePath(), &handle, &error), com::S_OK) << error;
    void* entry = nullptr;
    ASSERT_EQ(com::ModuleEntry(handle, "DllGetVersionInfo", &entry, &error), com::S_OK) << error;
    const char* version = nullptr;
    const char* description = nullptr;
    // The entry comes back as an untyped pointer, so the cast has to match the exported function's
    // signature exactly. The function hands its two texts back through the pointers passed in.
    reinterpret_cast<void (*)(const char**, const char**)>(entry)(&version, &description);
    EXPECT_STREQ(version, "2.0.0.2");
    EXPECT_STREQ(description, "Telvane ActiveX Control Module");
    // Unloading comes last because the two texts may lie in the module's own memory and couldn't
    // be compared afterwards.
    com::UnloadModule(handle);
}

}  // namespace
}  // namespace telvane::test
