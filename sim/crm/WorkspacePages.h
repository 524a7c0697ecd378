#pragma once

#include <functional>
#include <string>

namespace crm {
class CrmServer;

// Pages of the signed-in workspace: the home page with click-to-dial, listen-in and notice
// buttons and a customer search, the search's answer, the screen-pop page, the notice pages, help,
// verification, figures and logout.
void RegisterWorkspacePages(CrmServer& server);

// Answer of getInitInfo.php ("flag:group:x:month:y:week:monthSales:monthRank[:daySales:dayRank]").
void SetFiguresReply(CrmServer& server, const std::string& reply);
std::string DefaultFiguresReply();

// The home page raises one notice of each kind by itself, ms after it loads (demos); < 0: never.
void SetDemoNotices(CrmServer& server, int ms);

// Called on the server's thread as each screen-pop request arrives (measurements).
void SetScreenPopObserver(CrmServer& server, std::function<void()> observer);

}  // namespace crm
