#pragma once
// The methods of _DTelvane that reach the session adapter, each bound by its name to its row of
// the command catalogue.

#include <cstdint>

#include "component/Dispatch.h"
#include "control/CCorvodll.h"

namespace telvane {

// Runs the command of call.member on the adapter; false when the method has none. *result gets the
// operation's result (0 for operations without one).
bool CallAdapter(CCorvodll& adapter, const com::Invocation& call, std::int32_t* result);

}  // namespace telvane
