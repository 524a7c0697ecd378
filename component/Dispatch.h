// IDispatch: call members by DISPID with variant arguments, and the generic checking that lets
// an object write only its handlers.
//
// Arguments travel in NATURAL order: the first parameter is args[0].
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "component/TypeInfo.h"
#include "component/Unknown.h"
#include "component/Variant.h"

namespace com {

// Invoke flags. A caller may pass METHOD | PROPERTYGET for "call or read".
inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // The interface this object's Invoke implements, or nullptr when it has no type
    // information. Valid for as long as the object lives.
    virtual const InterfaceInfo* GetTypeInfo() = 0;
    // Case-insensitive; DISP_E_UNKNOWNNAME when there is no such member.
    virtual HRESULT GetIDsOfNames(std::string_view name, DISPID* id) = 0;
    // `result` may be null when the caller wants no result. Bad calls change nothing and return
    // DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
    virtual HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) = 0;
};

// One checked call as the object's handler sees it: the member found, and the arguments
// already coerced to the declared parameter types (a property put has the one value).
struct Invocation {
    const MemberInfo& member;
    uint16_t flags;  // exactly one of DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT
    std::span<const Variant> args;
    Variant* result;  // never null; coerced to the declared result type after the handler

    bool IsGet() const { return flags == DISPATCH_PROPERTYGET; }
    bool IsPut() const { return flags == DISPATCH_PROPERTYPUT; }
    // Typed argument reads; the types are guaranteed by the checking.
    int16_t I2(size_t i) const { return args[i].I2(); }
    int32_t I4(size_t i) const { return args[i].I4(); }
    bool Bool(size_t i) const { return args[i].Bool(); }
    const std::string& Bstr(size_t i) const { return args[i].Bstr(); }
    std::string* BstrRef(size_t i) const { return args[i].BstrRef(); }
};

using InvokeHandler = std::function<HRESULT(const Invocation&)>;

// Where a checked call failed: the status and, for a type error, the argument's index.
struct InvokeFailure {
    HRESULT status = S_OK;
    int argument = -1;
};

// Checks a call against `info` and runs `handler` only when the call is sound:
//   no member with `id` of a kind that `flags` allows  -> DISP_E_MEMBERNOTFOUND
//   wrong argument count                               -> DISP_E_BADPARAMCOUNT
//   an argument that does not coerce                   -> DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW
// A property get takes no arguments, a put exactly one. The handler's result is coerced to the
// declared type (a failure there is the handler's fault: DISP_E_TYPEMISMATCH). A handler that
// throws gives DISP_E_EXCEPTION.
HRESULT InvokeChecked(const InterfaceInfo& info, DISPID id, uint16_t flags, std::span<const Variant> args,
                      Variant* result, const InvokeHandler& handler, InvokeFailure* failure = nullptr);

// GetIDsOfNames over a type description.
HRESULT LookupDispId(const InterfaceInfo& info, std::string_view name, DISPID* id);

// Implements GetIDsOfNames and Invoke from the object's GetTypeInfo(); derived classes write
// GetTypeInfo and Handle only:
//   class Ctrl final : public com::Object<com::DispatchImpl<>, ...> {
//       const com::InterfaceInfo* GetTypeInfo() override { return &kInfo; }
//       HRESULT Handle(const com::Invocation& call) override { switch (call.member.id) ... }
//   };
// `Interface` is IDispatch or an interface derived from it.
template <class Interface = IDispatch>
class DispatchImpl : public Interface {
  public:
    using Base = typename Interface::Base;
    static constexpr IID kIid = Interface::kIid;

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override {
        const InterfaceInfo* info = this->GetTypeInfo();
        return info ? LookupDispId(*info, name, id) : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override {
        const InterfaceInfo* info = this->GetTypeInfo();
        if (!info)
            return DISP_E_MEMBERNOTFOUND;
        return InvokeChecked(*info, id, flags, args, result,
                             [this](const Invocation& call) { return Handle(call); });
    }

  protected:
    ~DispatchImpl() = default;
    virtual HRESULT Handle(const Invocation& call) = 0;
};

// Caller-side helpers.
HRESULT CallMethod(IDispatch* object, DISPID id, std::initializer_list<Variant> args,
                   Variant* result = nullptr);
HRESULT GetProperty(IDispatch* object, DISPID id, Variant* value);
HRESULT PutProperty(IDispatch* object, DISPID id, const Variant& value);
// By name: GetIDsOfNames first (DISP_E_UNKNOWNNAME when the name is unknown).
HRESULT CallMethod(IDispatch* object, std::string_view name, std::initializer_list<Variant> args,
                   Variant* result = nullptr);

}  // namespace com
