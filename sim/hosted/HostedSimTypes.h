// The stand-in back-end's type library: its dispatch interface (the members the Telvane control
// calls, by their fixed DISPIDs) and its event interface.
#pragma once

#include "component/TypeInfo.h"

namespace hostedsim {

const com::TypeLibraryInfo& SimTypeLibrary();
const com::InterfaceInfo& SimDispatch();

}  // namespace hostedsim
