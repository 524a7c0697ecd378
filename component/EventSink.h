// The host side of events: a ready sink that hands every event to a callback.
#pragma once

#include <functional>
#include <span>

#include "component/Dispatch.h"

namespace com {

// `member` is the event's description from the interface given to MakeEventSink, or nullptr
// when that interface does not know the DISPID (or none was given). The return value goes back
// to the firing object, which ignores it.
using EventHandler =
    std::function<HRESULT(DISPID id, const MemberInfo* member, std::span<const Variant> args)>;

// A dispatch object to advise on a connection point. Its GetTypeInfo is `eventInterface`
// (which must outlive the sink); the callback runs on whatever thread fires.
ComPtr<IDispatch> MakeEventSink(const InterfaceInfo* eventInterface, EventHandler handler);

}  // namespace com
