// The control's state in its container's property bag: every property but the password
// survives a save and a load; a reset gives the defaults.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "component/PropertyBag.h"
#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Moves the control's state through property bags and compares it with a table of names, defaults
// and changed values. The main test puts the changed values, saves, resets with InitNew and loads
// again, checking the whole table after the reset and after the load. The other tests fill a bag
// by hand to see how Load treats a stored password, a value that won't convert, missing keys and
// the extent. The last one leaves bags aside and checks which values the line id accepts.
struct Prop {
    const char* name;
    com::Variant fallback;  // the default
    com::Variant changed;
};

// Built on the first call and shared after that. In each row the changed value must differ from
// the default, or the test couldn't tell a loaded value from a reset one. The variant types count
// too: lineID reads back as 32-bit, loginType as 16-bit.
const std::vector<Prop>& Props() {
    static const std::vector<Prop> props = {
        {"lineID", I4(0), I4(12)},
        {"loginType", I2(6), I2(2)},
        {"remoteHostIP", com::Variant("192.168.0.200"), com::Variant("127.0.0.2")},
        {"RemotePort", I4(5001), I4(6001)},
        {"userName", com::Variant("admin"), com::Variant("8009")},
        {"password", com::Variant(""), com::Variant("hunter2")},
        {"TagEx", I2(0), I2(5)},
        {"UDPLocalPort", I4(5009), I4(6009)},
        {"UDPRemoteHost", com::Variant("192.168.0.200"), com::Variant("127.0.0.3")},
        {"UDPRemotePort", I4(5009), I4(7009)},
        {"pbxType", I2(2), I2(4)},
        {"sockStatu", I2(0), I2(9)},
    };
    return props;
}

// A function that returns a value can't use gtest's ASSERT macros, so a failed query is only
// recorded here. The callers use the result directly.
com::ComPtr<com::IPersistPropertyBag> Persist(ControlHost& host) {
    com::ComPtr<com::IPersistPropertyBag> persist;
    EXPECT_EQ(com::QueryInterface(host.control(), &persist), com::S_OK);
    return persist;
}

TEST(ControlPersistence, SaveAndLoadKeepEverythingButThePassword) {
    ControlHost host;
    for (const Prop& p : Props())
        host.Put(p.name, p.changed);
    auto bag = com::MakeObject<com::PropertyBag>();
    // In the standard interface the first flag clears the dirty state and the second asks for all
    // properties, including those still at their defaults.
    ASSERT_EQ(Persist(host)->Save(bag.Get(), true, true), com::S_OK);
    EXPECT_FALSE(bag->Has("password"));
    const std::vector<std::string> names = bag->Names();
    // Twelve rows less the password make eleven; _Version, _ExtentX and _ExtentY bring the bag to
    // fourteen names, which is 12 + 2.
    EXPECT_EQ(names.size(), Props().size() + 2);  // eleven properties, the version and the extent
    com::Variant version;
    ASSERT_EQ(bag->Read("_Version", &version, com::VT_I4), com::S_OK);
    EXPECT_EQ(version, I4(0x10000));

    // Without this reset the changed values would still be in the control, and the checks after
    // Load would pass even if Load did nothing.
    ASSERT_EQ(Persist(host)->InitNew(), com::S_OK);
    for (const Prop& p : Props())
        EXPECT_EQ(host.Get(p.name), p.fallback) << p.name;

    ASSERT_EQ(Persist(host)->Load(bag.Get()), com::S_OK);
    for (const Prop& p : Props()) {
        // The bag has no password, so the control must still show the default after the load,
        // while the other rows return to their changed values.
        EXPECT_EQ(host.Get(p.name), std::string(p.name) == "password" ? p.fallback : p.changed) << p.name;
    }
}

TEST(ControlPersistence, LoadTakesAStoredPasswordAndDefaultsForMissingKeys) {
    ControlHost host;
    auto bag = com::MakeObject<com::PropertyBag>();
    ASSERT_EQ(bag->Write("password", com::Variant("fromContainer")), com::S_OK);
    // A stored value that can't be converted doesn't make Load fail: the property gets its
    // default, 5001, just as a missing key such as userName gives "admin".
    ASSERT_EQ(bag->Write("RemotePort", com::Variant("not a number")), com::S_OK);
    ASSERT_EQ(Persist(host)->Load(bag.Get()), com::S_OK);
    EXPECT_EQ(host.Get("password"), com::Variant("fromContainer"));
    EXPECT_EQ(host.Get("RemotePort"), I4(5001));
    EXPECT_EQ(host.Get("userName"), com::Variant("admin"));
}

// The extent goes with the properties; a bag saved without one (by an earlier build) still loads,
// and gives the default extent.
TEST(ControlPersistence, TheExtentIsSavedAndLoaded) {
    const struct {
        const char* why;
        std::optional<std::pair<std::int32_t, std::int32_t>> stored;
        std::pair<std::int32_t, std::int32_t> saved;
    } cases[] = {
        {"stored extent", std::pair{609, 1218}, {609, 1218}},
        {"old bag", std::nullopt, {2646, 1323}},
    };
    for (const auto& c : cases) {
        // A new control for each row, so that the extent loaded in the first can't pass for the
        // default in the second.
        ControlHost host;
        auto stored = com::MakeObject<com::PropertyBag>();
        ASSERT_EQ(stored->Write("_Version", I4(0x10000)), com::S_OK);
        ASSERT_EQ(stored->Write("userName", com::Variant("8009")), com::S_OK);
        if (c.stored) {
            ASSERT_EQ(stored->Write("_ExtentX", I4(c.stored->first)), com::S_OK);
            ASSERT_EQ(stored->Write("_ExtentY", I4(c.stored->second)), com::S_OK);
        }
        ASSERT_EQ(Persist(host)->Load(stored.Get()), com::S_OK) << c.why;
        EXPECT_EQ(host.Get("userName"), com::Variant("8009")) << c.why;

        // The extent is read back by saving into a second, empty bag, so the numbers must come
        // from the control and not from the bag that was loaded.
        auto saved = com::MakeObject<com::PropertyBag>();
        ASSERT_EQ(Persist(host)->Save(saved.Get(), true, true), com::S_OK);
        com::Variant cx, cy;
        ASSERT_EQ(saved->Read("_ExtentX", &cx, com::VT_I4), com::S_OK) << c.why;
        ASSERT_EQ(saved->Read("_ExtentY", &cy, com::VT_I4), com::S_OK) << c.why;
        EXPECT_EQ(cx, I4(c.saved.first)) << c.why;
        EXPECT_EQ(cy, I4(c.saved.second)) << c.why;
    }
}

// Text "12" is converted to the number 12, and a 16-bit -4 is widened with its sign to a 32-bit
// -4. A word that isn't a number is refused and leaves the -4 in place.
TEST(ControlPersistence, LineIdIsHeldAsA32BitNumber) {
    ControlHost host;
    host.Put("lineID", com::Variant("12"));
    EXPECT_EQ(host.Get("lineID"), I4(12));
    host.Put("lineID", I2(-4));
    EXPECT_EQ(host.Get("lineID"), I4(-4));
    com::DISPID id = 0;
    ASSERT_EQ(host.control()->GetIDsOfNames("lineID", &id), com::S_OK);
    const com::Variant bad("twelve");
    // Called directly because the status itself is checked. The span passes the single variant as
    // the argument list, and a property put has no result to receive.
    EXPECT_EQ(host.control()->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span(&bad, 1), nullptr),
              com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(host.Get("lineID"), I4(-4));
}

}  // namespace
}  // namespace telvane::test
