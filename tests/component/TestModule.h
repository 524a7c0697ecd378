// Identities and member ids of the class served by the test modules.
#pragma once

#include "component/Guid.h"
#include "component/TypeInfo.h"

namespace testmodule {

inline constexpr com::GUID kLibId = com::MakeGuid("{5B0E3A8C-1D2F-4A6B-9C7D-8E0F1A2B3C4D}");
inline constexpr com::CLSID kCounterClsid = com::MakeGuid("{7A1C2E3F-4B5D-4E6F-8A9B-0C1D2E3F4A5B}");
inline constexpr com::IID kCounterIid = com::MakeGuid("{2F4E6A8C-0B1D-4F3A-9C5E-7D9B1A3C5E7F}");
inline constexpr com::IID kCounterEventsIid = com::MakeGuid("{9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A5B4}");
inline constexpr const char* kProgId = "Q5Test.Counter.1";

// _DCounter
inline constexpr com::DISPID kValue = 1;   // property I4
inline constexpr com::DISPID kAdd = 2;     // add(n I4) -> I4, fires changed(value)
inline constexpr com::DISPID kEcho = 3;    // echo(text BSTR, times I2) -> BSTR
inline constexpr com::DISPID kRename = 4;  // rename(text BSTR) -> BSTR: fires renamed(text by reference)
// _DCounterEvents
inline constexpr com::DISPID kChanged = 1;  // changed(value I4)
inline constexpr com::DISPID kRenamed = 2;  // renamed(text BSTR*)

}  // namespace testmodule

namespace chainmodule {

// Served by the module that creates Counters of the test module while it loads and unloads.
inline constexpr com::CLSID kLinkClsid = com::MakeGuid("{7A1C2E3F-4B5D-4E6F-8A9B-0C1D2E3F4A5C}");
inline constexpr com::GUID kLibId = com::MakeGuid("{5B0E3A8C-1D2F-4A6B-9C7D-8E0F1A2B3C4E}");
// extern "C" HRESULT ActivationWhileLoading(): what creating a Counter gave while it was loaded.
inline constexpr const char* kActivationWhileLoading = "ActivationWhileLoading";

}  // namespace chainmodule
