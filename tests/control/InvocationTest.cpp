// Bad invocations return their status and change nothing.
#include <gtest/gtest.h>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Checks the control through its raw COM interfaces, where the returned status can be seen. The
// first test logs in, clears what the server has recorded and then makes a table of bad calls, so
// a request found afterwards can only come from one of them. Each call must give its own error
// status, and the port and the server's record must be untouched at the end. The second test
// follows the client site of an embedded control from the first query until after Close.
TEST(ControlInvocation, BadCallsChangeNothing) {
    ControlHost host;
    host.LoginOk();
    host.Settle();
    host.server().ClearRecords();
    com::DISPID dial = 0, port = 0;
    ASSERT_EQ(host.control()->GetIDsOfNames("cmddial", &dial), com::S_OK);  // names ignore case
    ASSERT_EQ(host.control()->GetIDsOfNames("RemotePort", &port), com::S_OK);
    const std::vector<com::Variant> one = {I2(kLineId)};
    const std::vector<com::Variant> three = {I2(kLineId), com::Variant("8002"), com::Variant("x")};
    const std::vector<com::Variant> badId = {com::Variant("three"), com::Variant("8002")};
    // 70000 is a valid number but lies above 32767, the top of a 16-bit line id, so the status is
    // overflow and not type mismatch.
    const std::vector<com::Variant> overflow = {com::Variant(std::int32_t{70000}), com::Variant("8002")};
    const std::vector<com::Variant> badPort = {com::Variant("port")};
    const struct {
        const char* what;
        com::DISPID id;
        std::uint16_t flags;
        // A reference, not a copy: the vectors above must stay in scope for as long as the table
        // is used.
        const std::vector<com::Variant>& args;
        com::HRESULT status;
    } cases[] = {
        {"unknown DISPID", 4242, com::DISPATCH_METHOD, one, com::DISP_E_MEMBERNOTFOUND},
        {"too few arguments", dial, com::DISPATCH_METHOD, one, com::DISP_E_BADPARAMCOUNT},
        {"too many arguments", dial, com::DISPATCH_METHOD, three, com::DISP_E_BADPARAMCOUNT},
        {"uncoercible line id", dial, com::DISPATCH_METHOD, badId, com::DISP_E_TYPEMISMATCH},
        {"line id out of range", dial, com::DISPATCH_METHOD, overflow, com::DISP_E_OVERFLOW},
        {"uncoercible property value", port, com::DISPATCH_PROPERTYPUT, badPort, com::DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        com::Variant result;
        EXPECT_EQ(host.control()->Invoke(c.id, c.flags, c.args, &result), c.status) << c.what;
        EXPECT_TRUE(result.IsEmpty()) << c.what;
    }
    com::DISPID none = 0;
    EXPECT_EQ(host.control()->GetIDsOfNames("noSuchMember", &none), com::DISP_E_UNKNOWNNAME);
    // A request sent by mistake would need time to arrive, so the emptiness check comes after the
    // settling.
    host.Settle();
    EXPECT_TRUE(host.server().Requests().empty());
    EXPECT_EQ(host.Get("RemotePort"), com::Variant(static_cast<std::int32_t>(host.server().Port())));
}

TEST(ControlInvocation, EmbeddedControlHandsBackItsSiteUntilClosed) {
    ControlHost host;
    com::ComPtr<com::IOleObject> ole;
    ASSERT_EQ(com::QueryInterface(host.control(), &ole), com::S_OK);
    EXPECT_EQ(ole->GetClientSite(nullptr), com::E_POINTER);
    com::IOleClientSite* raw = nullptr;
    ASSERT_EQ(ole->GetClientSite(&raw), com::S_OK);
    const auto site = com::ComPtr<com::IOleClientSite>::Attach(raw);  // the reference handed out
    ASSERT_TRUE(site);
    EXPECT_EQ(site->GetHostLoop(), &host.loop());
    ASSERT_EQ(ole->Close(), com::S_OK);
    // raw still holds the old pointer, so a null afterwards proves that the call wrote it. A
    // closed control answers with success and no site, not with an error.
    ASSERT_EQ(ole->GetClientSite(&raw), com::S_OK);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace telvane::test
