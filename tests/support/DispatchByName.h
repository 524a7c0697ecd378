#pragma once
// A control's members by name, as a script host reaches them: GetIDsOfNames, then Invoke. In the
// test forms every failing step is a test failure, and the value is then empty.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "component/Dispatch.h"

namespace q5::test {

inline com::HRESULT TryCallByName(com::IDispatch* object, const std::string& name,
                                  std::span<const com::Variant> args, com::Variant* result) {
    com::DISPID id = 0;
    const com::HRESULT hr = object->GetIDsOfNames(name, &id);
    if (com::FAILED(hr))
        return hr;
    return object->Invoke(id, com::DISPATCH_METHOD, args, result);
}

inline com::Variant CallByName(com::IDispatch* object, const std::string& name,
                               std::span<const com::Variant> args) {
    com::Variant result;
    EXPECT_EQ(TryCallByName(object, name, args, &result), com::S_OK) << name;
    return result;
}

inline com::Variant GetByName(com::IDispatch* object, const std::string& name) {
    com::DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(name, &id), com::S_OK) << name;
    com::Variant value;
    EXPECT_EQ(object->Invoke(id, com::DISPATCH_PROPERTYGET, {}, &value), com::S_OK) << name;
    return value;
}

inline void PutByName(com::IDispatch* object, const std::string& name, const com::Variant& value) {
    com::DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(name, &id), com::S_OK) << name;
    EXPECT_EQ(
        object->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span<const com::Variant>(&value, 1), nullptr),
        com::S_OK)
        << name;
}

}  // namespace q5::test
