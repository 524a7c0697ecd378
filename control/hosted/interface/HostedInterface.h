// The hosted back-end's dispatch members and events as the bridge calls and re-raises them: the
// part every back-end module declares alike, whatever it adds of its own.
#pragma once

#include <vector>

#include "component/TypeInfo.h"

namespace hostedapi {

// The five login properties and every method the bridge calls, by their fixed DISPIDs.
std::vector<com::MemberInfo> DispatchMembers();
// The events the bridge re-raises; their parameters are not declared (the bridge passes them on).
std::vector<com::MemberInfo> EventMembers();

}  // namespace hostedapi
