#pragma once
// Runs a module's own registration entry points, as an installer does.

#include <string>

#include "component/Unknown.h"

namespace q5::sim {

com::HRESULT RegisterModule(const std::string& modulePath);
com::HRESULT UnregisterModule(const std::string& modulePath);

}  // namespace q5::sim
