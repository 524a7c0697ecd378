#include "WorkspacePages.h"

#include "CrmServer.h"

namespace crm {

void RegisterWorkspacePages(CrmServer& server) {
    (void)server;
}

}  // namespace crm
