#pragma once
// The methods of _DTelvane that reach the session adapter, each bound to the adapter operation
// of the same name.

#include <cstdint>

#include "component/Dispatch.h"
#include "control/CCorvodll.h"

namespace telvane {

// Calls the adapter operation of call.member; false when the method has none. *result gets the
// operation's result (0 for operations without one).
bool CallAdapter(CCorvodll& adapter, const com::Invocation& call, std::int32_t* result);

}  // namespace telvane
