/*
 * Sends calls through the checks that stand between a caller and an object's handler, and looks at
 * both sides. InvokeChecked finds the member by id and flags in an InterfaceInfo table, coerces
 * the arguments to their declared types, runs the handler and coerces the result on the way back.
 * Phone supplies the table and records the calls that get through, so calls and lineId show what
 * arrived. The last tests cover name lookup and interface queries on the same object.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <stdexcept>
#include <vector>

#include "component/Dispatch.h"

namespace {

using namespace com;

// The tests rely on the kinds and types chosen here. Member 1 can be read and put, member 2 only
// read. The true on member 60 marks a by-reference parameter. Member 51 declares a number, though
// its handler answers with text.
const InterfaceInfo kPhone{
    MakeGuid("{11111111-2222-3333-4444-555555555555}"),
    "_DPhone",
    kInterfaceDispatchable | kInterfaceHidden,
    "Dispatch interface for Phone",
    {{1, "lineID", MemberKind::Property, {}, VT_I4},
     {2, "status", MemberKind::PropertyGet, {}, VT_I2},
     {21, "cmdDial", MemberKind::Method, {{"ID", VT_I2}, {"phone", VT_BSTR}}, VT_EMPTY},
     {38,
      "cmdSetNoDisturb",
      MemberKind::Method,
      {{"ID", VT_I2}, {"setFlag", VT_BOOL}, {"szExt", VT_BSTR}},
      VT_EMPTY},
     {50, "GetLineVoltage", MemberKind::Method, {{"ID", VT_I2}}, VT_I2},
     {51, "Broken", MemberKind::Method, {}, VT_I4},
     {60, "callBack", MemberKind::Method, {{"phone", VT_BSTR, true}}, VT_EMPTY}}};

// Records what reached the handler: only sound calls may.
class Phone final : public Object<DispatchImpl<>> {
  public:
    const InterfaceInfo* GetTypeInfo() override { return &kPhone; }

    // Keeps its own copy of the arguments, to be compared after the call is over.
    struct Call {
        DISPID id;
        uint16_t flags;
        std::vector<Variant> args;
    };
    std::vector<Call> calls;
    int32_t lineId = 0;

  protected:
    // Reads arguments and writes *call.result with no checks of its own. It can do so because the
    // number and types of the arguments were matched beforehand, and because there is a result to
    // write to even when the caller passed none.
    HRESULT Handle(const Invocation& call) override {
        // Recorded before the switch, so a call whose result is refused afterwards still shows up
        // as having arrived.
        calls.push_back({call.member.id, call.flags, {call.args.begin(), call.args.end()}});
        switch (call.member.id) {
            case 1:
                if (call.IsPut()) {
                    lineId = call.I4(0);
                } else {
                    *call.result = Variant(lineId);
                }
                return S_OK;
            case 2:
                *call.result = Variant(int32_t{7});  // wider than declared: coerced on the way out
                return S_OK;
            case 50:
                *call.result = Variant(int32_t{-1});
                return S_OK;
            // This text cannot become the declared I4, so the call fails after the handler has
            // run, not before.
            case 51:
                *call.result = Variant("not a number");
                return S_OK;
            case 60:
                *call.BstrRef(0) = "rewritten";
                return S_OK;
            default:
                return S_OK;
        }
    }
};

// An interface that Phone does not implement, needed to ask QueryInterface for something it must
// refuse.
struct INothing : IUnknown {
    static constexpr IID kIid = MakeGuid("{99999999-9999-9999-9999-999999999999}");
};

// GoogleTest builds the fixture anew for each test, so every test starts with an empty call list
// and a lineId of 0.
class ComponentDispatch : public ::testing::Test {
  protected:
    ComPtr<Phone> phone_ = MakeObject<Phone>();
};

TEST_F(ComponentDispatch, BadCallsReturnTheirStatusAndNeverReachTheHandler) {
    std::string target;
    struct Case {
        const char* what;
        DISPID id;
        uint16_t flags;
        std::vector<Variant> args;
        HRESULT status;
        // Index of the argument at fault, counted from 0: "maybe" is the second argument and gives
        // 1. It is -1 when the fault lies in the member, the flags or the number of arguments.
        int argument;
    } cases[] = {
        {"unknown DISPID", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, -1},
        {"method used as a property", 21, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, -1},
        {"put on a read-only property",
         2,
         DISPATCH_PROPERTYPUT,
         {Variant(int16_t{1})},
         DISP_E_MEMBERNOTFOUND,
         -1},
        {"too few arguments", 21, DISPATCH_METHOD, {Variant(int16_t{1})}, DISP_E_BADPARAMCOUNT, -1},
        {"too many arguments",
         21,
         DISPATCH_METHOD,
         {Variant(int16_t{1}), Variant("1"), Variant("x")},
         DISP_E_BADPARAMCOUNT,
         -1},
        {"get with an argument", 1, DISPATCH_PROPERTYGET, {Variant(int32_t{1})}, DISP_E_BADPARAMCOUNT, -1},
        {"put without a value", 1, DISPATCH_PROPERTYPUT, {}, DISP_E_BADPARAMCOUNT, -1},
        {"text that is no number for an I2",
         21,
         DISPATCH_METHOD,
         {Variant("abc"), Variant("100")},
         DISP_E_TYPEMISMATCH,
         0},
        {"I2 out of range",
         21,
         DISPATCH_METHOD,
         {Variant(int32_t{70000}), Variant("100")},
         DISP_E_OVERFLOW,
         0},
        {"text that is no boolean",
         38,
         DISPATCH_METHOD,
         {Variant(int16_t{1}), Variant("maybe"), Variant("8001")},
         DISP_E_TYPEMISMATCH,
         1},
        {"value for a by-reference text", 60, DISPATCH_METHOD, {Variant("x")}, DISP_E_TYPEMISMATCH, 0},
        {"uncoercible property value", 1, DISPATCH_PROPERTYPUT, {Variant("twelve")}, DISP_E_TYPEMISMATCH, 0},
    };
    // The two bad I2 rows differ on purpose: "abc" is no number and gives a type mismatch, while
    // 70000 is a number above the limit of 32767 and gives an overflow.
    for (const Case& c : cases) {
        // Holds a value beforehand, because a call turned away before the handler must leave the
        // caller's result as it was.
        Variant result("untouched");
        InvokeFailure failure;
        HRESULT hr = InvokeChecked(
            kPhone, c.id, c.flags, c.args, &result,
            [](const Invocation&) {
                // Marks the test as failed but lets the loop go on, so the remaining rows are
                // still checked.
                ADD_FAILURE() << "handler ran";
                return S_OK;
            },
            &failure);
        EXPECT_EQ(hr, c.status) << c.what;
        EXPECT_EQ(failure.status, c.status) << c.what;
        EXPECT_EQ(failure.argument, c.argument) << c.what;
        EXPECT_EQ(result, Variant("untouched")) << c.what;
        // The same through the object's own Invoke: nothing recorded, nothing changed.
        EXPECT_EQ(phone_->Invoke(c.id, c.flags, c.args, &result), c.status) << c.what;
    }
    EXPECT_TRUE(phone_->calls.empty());
    EXPECT_EQ(phone_->lineId, 0);
}

TEST_F(ComponentDispatch, ArgumentsArriveCoercedInNaturalOrder) {
    // Coercion works both ways: the text "3" becomes the I2 3, and the number 13800138 becomes
    // text.
    ASSERT_EQ(CallMethod(phone_.Get(), 21, {Variant("3"), Variant(int32_t{13800138})}), S_OK);
    // The -1 arrives as true, as it is the value COM uses for a true VT_BOOL.
    ASSERT_EQ(CallMethod(phone_.Get(), 38, {Variant(int32_t{3}), Variant(int16_t{-1}), Variant("8001")}),
              S_OK);
    ASSERT_EQ(phone_->calls.size(), 2u);
    EXPECT_EQ(phone_->calls[0].flags, DISPATCH_METHOD);
    EXPECT_EQ(phone_->calls[0].args, (std::vector<Variant>{Variant(int16_t{3}), Variant("13800138")}));
    EXPECT_EQ(phone_->calls[1].args,
              (std::vector<Variant>{Variant(int16_t{3}), Variant(true), Variant("8001")}));
}

TEST_F(ComponentDispatch, PropertiesAndResultsTakeTheirDeclaredTypes) {
    // A text variant holding 12 set into an I4 property stores 12; reading gives VT_I4.
    ASSERT_EQ(PutProperty(phone_.Get(), 1, Variant("12")), S_OK);
    Variant value;
    ASSERT_EQ(GetProperty(phone_.Get(), 1, &value), S_OK);
    EXPECT_EQ(value.Type(), VT_I4);
    EXPECT_EQ(value.I4(), 12);

    // "call or read" as script hosts ask for properties.
    ASSERT_EQ(phone_->Invoke(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &value), S_OK);
    // With both flags set, one of them matching the member is enough. The handler answers with an
    // I4 of 7, and the caller gets it as the declared I2.
    EXPECT_EQ(value, Variant(int16_t{7}));

    ASSERT_EQ(CallMethod(phone_.Get(), 50, {Variant(int16_t{1})}, &value), S_OK);
    EXPECT_EQ(value, Variant(int16_t{-1}));

    EXPECT_EQ(CallMethod(phone_.Get(), 50, {Variant(int16_t{1})}), S_OK) << "a caller may want no result";
    EXPECT_EQ(CallMethod(phone_.Get(), 51, {}, &value), DISP_E_TYPEMISMATCH);
    // The variable still held -1 from the call to member 50. A failure after the handler has run
    // empties the result, unlike a call refused before it.
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(ComponentDispatch, ByReferenceTextIsWrittenBackToTheCaller) {
    std::string phone = "13800138000";
    // Passes the address of the caller's string, so the handler's assignment lands in it directly
    // and the string must outlive the call.
    ASSERT_EQ(CallMethod(phone_.Get(), 60, {Variant::ByRef(&phone)}), S_OK);
    EXPECT_EQ(phone, "rewritten");
}

TEST_F(ComponentDispatch, AHandlerThatThrowsGivesAStatusNotAnException) {
    Variant result("untouched");
    HRESULT hr =
        InvokeChecked(kPhone, 21, DISPATCH_METHOD, std::vector<Variant>{Variant(int16_t{1}), Variant("2")},
                      &result, [](const Invocation& call) -> HRESULT {
                          *call.result = Variant("half done");
                          throw std::runtime_error("handler bug");
                      });
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // The handler had stored "half done" before it threw. The caller gets neither that nor the old
    // value, but an empty result.
    EXPECT_TRUE(result.IsEmpty());
}

TEST_F(ComponentDispatch, NamesResolveIgnoringCase) {
    struct Case {
        const char* name;
        HRESULT status;
        DISPID id;
    } cases[] = {
        {"cmdDial", S_OK, 21},
        {"CMDDIAL", S_OK, 21},
        {"cmddial", S_OK, 21},
        {"LineId", S_OK, 1},
        {"cmdDia", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Case& c : cases) {
        // Starts at a value no member has, so a failed lookup must be seen to write DISPID_UNKNOWN
        // over it. The row "cmdDia" shows that the beginning of a name does not count as a match.
        DISPID id = 12345;
        EXPECT_EQ(phone_->GetIDsOfNames(c.name, &id), c.status) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    ASSERT_EQ(CallMethod(phone_.Get(), "CmdDial", {Variant(int16_t{1}), Variant("2")}), S_OK);
    EXPECT_EQ(CallMethod(phone_.Get(), "nothing", {}), DISP_E_UNKNOWNNAME);
    // The call by a known name arrived; the unknown name ended at the lookup, before anything was
    // invoked.
    EXPECT_EQ(phone_->calls.size(), 1u);
}

TEST_F(ComponentDispatch, QueryInterfaceAnswersTheImplementedInterfacesOnly) {
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(QueryInterface(phone_.Get(), &dispatch), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(QueryInterface(dispatch.Get(), &unknown), S_OK);
    ComPtr<INothing> nothing;
    // A refused query leaves the pointer null and takes no reference, which the count of three
    // below depends on.
    EXPECT_EQ(QueryInterface(phone_.Get(), &nothing), E_NOINTERFACE);
    EXPECT_FALSE(nothing);
    // One reference each: ours, dispatch, unknown.
    EXPECT_EQ(phone_->AddRef(), 4u);
    // Gives back the reference taken just above, so that the ComPtrs' own releases bring the count
    // down to zero.
    EXPECT_EQ(phone_->Release(), 3u);
}

}  // namespace
