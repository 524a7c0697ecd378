// The rows' parameter lists as the type libraries of the control and the back-ends declare them,
// and what a back-end module takes from the hosted interface.
#include <gtest/gtest.h>

#include <stdexcept>

#include "contract/HostedInterface.h"
#include "contract/TypeSignature.h"

namespace {

TEST(ContractParameterLists, NamesTypesAndTextsByReference) {
    const std::vector<com::ParamInfo> params =
        telvane::ParamInfos("ID I2, setFlag BOOL, phone BSTR by reference, x VARIANT, n I4");
    ASSERT_EQ(params.size(), 5u);
    const struct {
        const char* name;
        com::VarType type;
        bool byRef;
    } expected[] = {{"ID", com::VT_I2, false},
                    {"setFlag", com::VT_BOOL, false},
                    {"phone", com::VT_BSTR, true},
                    {"x", com::VT_VARIANT, false},
                    {"n", com::VT_I4, false}};
    for (size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].name, expected[i].name);
        EXPECT_EQ(params[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(params[i].byRef, expected[i].byRef) << expected[i].name;
    }
    EXPECT_TRUE(telvane::ParamInfos("").empty());
    EXPECT_EQ(telvane::VarTypeOf(""), com::VT_EMPTY);
    EXPECT_EQ(telvane::VarTypeOf("I4"), com::VT_I4);
    // The rows are compiled in: a malformed one is a fault of the table, found by the first use.
    for (const char* bad : {"ID", "ID I8", ", ID I2", "ID I2,"})
        EXPECT_THROW(telvane::ParamInfos(bad), std::logic_error) << bad;
    EXPECT_THROW(telvane::VarTypeOf("INT"), std::logic_error);
}

TEST(ContractParameterLists, CountedAsTheyAreRead) {
    for (const char* list :
         {"", "ID I2", "ID I2, phone BSTR",
          "linkNumber I2, channelB I2, addressType I2, connectAddress BSTR, connectSubAddress I2"})
        EXPECT_EQ(hostedapi::ParamCount(list), telvane::ParseParams(list).size()) << list;
}

// What a back-end module declares: the five login properties, the methods the bridge calls with
// their parameters, and the events it re-raises, by the bridge's fixed DISPIDs.
TEST(ContractHostedInterface, ABackEndDeclaresWhatTheBridgeCalls) {
    const std::vector<com::MemberInfo> members = hostedapi::DispatchMembers();
    auto find = [&](com::DISPID id) -> const com::MemberInfo* {
        for (const com::MemberInfo& m : members)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    const com::MemberInfo* password = find(0x6803000C);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->name, "password");
    EXPECT_EQ(password->kind, com::MemberKind::Property);
    EXPECT_EQ(password->type, com::VT_BSTR);
    const com::MemberInfo* noDisturb = find(0x6003003D);
    ASSERT_NE(noDisturb, nullptr);
    EXPECT_EQ(noDisturb->name, "cmdSetNoDisturb");
    ASSERT_EQ(noDisturb->params.size(), 2u) << "the back-end takes no extension";
    EXPECT_EQ(noDisturb->params[1].type, com::VT_BOOL);
    EXPECT_EQ(find(0x6003002A)->params.size(), 2u);  // login(userName, password)
    EXPECT_EQ(hostedapi::HostedMethodFor("cmdCallUnHold")->id, 0x60030021) << "hold toggles";
    EXPECT_EQ(hostedapi::HostedMethodFor("cmdCancelDivert")->id, 0x6003001F);
    EXPECT_EQ(hostedapi::HostedMethodFor("cmdCallDivertEx"), nullptr);

    const std::vector<com::MemberInfo> events = hostedapi::EventMembers();
    ASSERT_FALSE(events.empty());
    const hostedapi::HostedEventRow* other = hostedapi::FindHostedEvent(0x3C);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->name, "otherIDTisInfoArrival");
    EXPECT_STREQ(other->then, "otherIDTisInfoArrival2");
    EXPECT_TRUE(hostedapi::FindHostedEvent(0x3B)->addsEmptyText) << "NoDisturbCtrl gets its szExt";
    EXPECT_EQ(hostedapi::FindHostedEvent(0x26), nullptr) << "not re-raised";
}

}  // namespace
