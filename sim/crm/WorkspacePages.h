#pragma once

namespace crm {
class CrmServer;

// Pages of the signed-in workspace (home page, call pages, notices, figures).
void RegisterWorkspacePages(CrmServer& server);

}  // namespace crm
