/*
 * Checks and routes calls made by DISPID. InvokeChecked finds the member, reduces the flags to one
 * operation, coerces the arguments, runs the handler and then coerces its result; a failure at any
 * step ends the call there with a status. LookupDispId resolves names against the same kind of
 * description, and the caller-side helpers wrap IDispatch::Invoke with the right flag for a
 * method, get or put.
 */
#include "component/Dispatch.h"

#include <vector>

namespace com {

namespace {

// The single operation of `flags` that `kind` supports, or 0.
uint16_t OperationFor(MemberKind kind, uint16_t flags) {
    switch (kind) {
        case MemberKind::Method:
            return (flags & DISPATCH_METHOD) ? DISPATCH_METHOD : 0;
        case MemberKind::Property:
            // A put wins when both bits are set: flags 6 give 4, while flags 3, call or read, fall
            // through to the get and give 2.
            if (flags & DISPATCH_PROPERTYPUT)
                return DISPATCH_PROPERTYPUT;
            return (flags & DISPATCH_PROPERTYGET) ? DISPATCH_PROPERTYGET : 0;
        case MemberKind::PropertyGet:
            return (flags & DISPATCH_PROPERTYGET) ? DISPATCH_PROPERTYGET : 0;
        case MemberKind::PropertyPut:
            return (flags & DISPATCH_PROPERTYPUT) ? DISPATCH_PROPERTYPUT : 0;
    }
    return 0;
}

HRESULT Fail(InvokeFailure* failure, HRESULT status, int argument = -1) {
    if (failure)
        *failure = {status, argument};
    return status;
}

}  // namespace

HRESULT InvokeChecked(const InterfaceInfo& info, DISPID id, uint16_t flags, std::span<const Variant> args,
                      Variant* result, const InvokeHandler& handler, InvokeFailure* failure) {
    const MemberInfo* member = info.FindMember(id);
    if (!member)
        return Fail(failure, DISP_E_MEMBERNOTFOUND);
    const uint16_t op = OperationFor(member->kind, flags);
    if (op == 0)
        return Fail(failure, DISP_E_MEMBERNOTFOUND);

    // What each argument must become: a method's parameters, or a put's one value.
    std::vector<ParamInfo> putValue;
    const std::vector<ParamInfo>* params = &member->params;
    if (op == DISPATCH_PROPERTYPUT) {
        // A put is checked like a one-parameter method whose parameter has the property's own
        // type, passed by value.
        putValue.push_back({member->name, member->type, false});
        params = &putValue;
    } else if (op == DISPATCH_PROPERTYGET) {
        // Still empty here, so a get with even one argument fails the count check below.
        params = &putValue;  // none
    }
    if (args.size() != params->size())
        return Fail(failure, DISP_E_BADPARAMCOUNT);

    // Coerced values go to fresh variants and the handler waits until all have converted, so a bad
    // last argument leaves the object and `result` untouched.
    std::vector<Variant> coerced(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const ParamInfo& p = (*params)[i];
        const VarType wanted = p.byRef ? VarType(VT_BYREF | p.type) : p.type;
        HRESULT hr = VariantChangeType(&coerced[i], args[i], wanted);
        if (FAILED(hr)) {
            // Automation reports every failed argument conversion as a mismatch but for range.
            if (hr != DISP_E_OVERFLOW)
                hr = DISP_E_TYPEMISMATCH;
            return Fail(failure, hr, static_cast<int>(i));
        }
    }

    Variant scratch;
    // Gives the handler a place to write even when the caller wants no result.
    Variant* out = result ? result : &scratch;
    *out = Variant();
    HRESULT hr = DISP_E_EXCEPTION;
    try {
        hr = handler(Invocation{*member, op, coerced, out});
    } catch (...) {
        // Nothing may be thrown across the interface; the caller gets a status instead.
        hr = DISP_E_EXCEPTION;
    }
    if (FAILED(hr)) {
        *out = Variant();
        return Fail(failure, hr);
    }
    // A put, or a method declared VT_EMPTY, has no value to convert; a member declared VT_VARIANT
    // may return any type as it is.
    const bool hasValue = op == DISPATCH_PROPERTYGET || (op == DISPATCH_METHOD && member->type != VT_EMPTY);
    if (hasValue && member->type != VT_VARIANT && out->Type() != member->type) {
        Variant converted;
        if (FAILED(VariantChangeType(&converted, *out, member->type))) {
            *out = Variant();
            return Fail(failure, DISP_E_TYPEMISMATCH);
        }
        *out = std::move(converted);
    }
    if (failure)
        *failure = {};
    // Passes on the handler's own success code, so S_FALSE reaches the caller.
    return hr;
}

HRESULT LookupDispId(const InterfaceInfo& info, std::string_view name, DISPID* id) {
    if (!id)
        return E_POINTER;
    const MemberInfo* member = info.FindMember(name);
    if (!member) {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    *id = member->id;
    return S_OK;
}

HRESULT CallMethod(IDispatch* object, DISPID id, std::initializer_list<Variant> args, Variant* result) {
    if (!object)
        return E_POINTER;
    return object->Invoke(id, DISPATCH_METHOD, std::span<const Variant>(args.begin(), args.size()), result);
}

HRESULT GetProperty(IDispatch* object, DISPID id, Variant* value) {
    if (!object)
        return E_POINTER;
    return object->Invoke(id, DISPATCH_PROPERTYGET, {}, value);
}

HRESULT PutProperty(IDispatch* object, DISPID id, const Variant& value) {
    if (!object)
        return E_POINTER;
    // Views the caller's single value in place as a one-element argument list.
    return object->Invoke(id, DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1), nullptr);
}

HRESULT CallMethod(IDispatch* object, std::string_view name, std::initializer_list<Variant> args,
                   Variant* result) {
    if (!object)
        return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(name, &id);
    // An unknown name ends here, before any Invoke.
    if (FAILED(hr))
        return hr;
    return CallMethod(object, id, args, result);
}

}  // namespace com
