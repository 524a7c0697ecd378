#include "WorkspacePages.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "CrmServer.h"

namespace crm {

namespace {

// A customer the home page lists, with the number its dial button sends (scrambled with the TelKey).
struct Customer {
    std::string name;
    std::string tel;
};

// The member defaults are what a freshly registered server shows: three customers, no automatic
// notices and no observer. A negative demoNoticesMs means off; 0 already counts as on.
struct WorkspaceState {
    std::string figures = DefaultFiguresReply();
    int demoNoticesMs = -1;
    std::function<void()> screenPopObserver;
    std::vector<Customer> customers = {{"张三", "13912345678"}, {"李四", "02087654321"}, {"分机", "8003"}};
};

// Settings of each server's workspace pages; the pages read them from the server's threads.
std::mutex g_mutex;
// The address is only a key, and the entry is overwritten on registration, so a server created
// where a destroyed one stood does not inherit its settings.
std::map<const CrmServer*, WorkspaceState> g_state;

// Returns a copy so that the lock is released before a page is built or an observer runs. A server
// without an entry gets one with the defaults, because operator[] inserts it.
WorkspaceState StateOf(const CrmServer* server) {
    std::lock_guard lock(g_mutex);
    return g_state[server];
}

const char* kHtml = "text/html; charset=utf-8";

// Works byte by byte, which is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
// above and never equal one of the five replaced characters. For example a&b becomes a&amp;b. Text
// must pass through here once only, or the ampersands of the first pass are escaped again.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes the title but inserts the body as it stands, since the body is markup. Whoever builds
// the body escapes the request and account text in it.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + Escape(title) +
           "</title></head><body>" + body + "</body></html>";
}

// Buttons that send the client a message by navigating the hidden frame.
std::string FrameButton(const std::string& id, const std::string& label, const std::string& target) {
    // The target sits in a script string inside an HTML attribute. The browser decodes the
    // attribute before running the script, so an & written as &amp; reaches the frame's address as
    // a plain & again.
    return "<button id=\"" + id + "\" onclick=\"document.getElementById('cti').src='" + Escape(target) +
           "'\">" + Escape(label) + "</button>\n";
}

// Takes one snapshot of the settings, so the whole page is consistent even if a setter runs
// meanwhile.
std::string HomePage(const CrmServer& server, const SessionInfo& who) {
    const WorkspaceState state = StateOf(&server);
    std::string body = "<h1>客户管理</h1><p id=\"agent\">" + Escape(who.account) + "</p>\n";
    body += "<iframe id=\"cti\" name=\"cti\" style=\"display:none\" src=\"about:blank\"></iframe>\n<table>\n";
    for (size_t i = 0; i < state.customers.size(); ++i) {
        const Customer& c = state.customers[i];
        // The openCTI.php page unscrambles its tel parameter with this same key, so both
        // directions have to keep using options().telKey.
        const std::string scrambled = CrmServer::ScrambleHex(c.tel, server.options().telKey);
        body += "<tr><td>" + Escape(c.name) + "</td><td>" +
                FrameButton("dial" + std::to_string(i), "拨打",
                            "calling.php?Tel=" + scrambled + "&userid=" + who.account) +
                "</td></tr>\n";
    }
    body += "</table>\n";
    body +=
        "<form id=\"search\" action=\"search.php\"><input id=\"q\" name=\"q\" aria-label=\"客户查询\">"
        "<button type=\"submit\">查询</button></form>\n";
    body += FrameButton("listen", "监听8003", "chanspy.php?Tel=8003");
    body += FrameButton("unlisten", "停止监听", "chanspy.php?Tel=-1");
    body += FrameButton("notice1", "待办", "blank.html?1_5");
    body += FrameButton("notice2", "短信", "blank.html?2_3_1045");
    body += FrameButton("notice3", "未接", "blank.html?3_4_77");
    body += "<a id=\"newwin\" href=\"adminuser/faq2.html\" target=\"_blank\">帮助</a>\n";
    // With demoNoticesMs at 1000 the frame is navigated 1000, 1400 and 1800 ms after the script
    // runs.
    if (state.demoNoticesMs >= 0) {
        // One notice of each kind, a little apart so the client sees three navigations.
        body +=
            "<script>var demo=['blank.html?1_5','blank.html?2_3_1045','blank.html?3_4_77'];"
            "demo.forEach(function(a,i){setTimeout(function(){document.getElementById('cti').src=a;},"
            "Number(" +
            std::to_string(state.demoNoticesMs) + ")+400*i);});</script>\n";
    }
    return Page("系统主页", body);
}

// A page whose own script dials the first customer, then listens in to 8003, ms after it loads
// (a reminder page's timer): nobody presses anything for these.
std::string DialLaterPage(const CrmServer& server, int ms) {
    const Customer& first = StateOf(&server).customers.front();
    const std::string dial = "calling.php?Tel=" + CrmServer::ScrambleHex(first.tel, server.options().telKey);
    // The page says on screen how far it got, for a driver that reads it.
    const std::string body =
        "<h1>预约回访</h1><p id=\"state\">等待回访</p>"
        "<iframe id=\"cti\" style=\"display:none\" src=\"about:blank\"></iframe>\n"
        "<script>var f=document.getElementById('cti'),s=document.getElementById('state');"
        "setTimeout(function(){f.src='" +
        dial +
        "';s.textContent='已请求拨号';setTimeout(function(){f.src='chanspy.php?Tel=8003';"
        "s.textContent='已请求监听';},200);}," +
        std::to_string(ms) + ");</script>\n";
    return Page("预约回访", body);
}

// The pages a signed-in agent may see; without the login's cookie they refuse.
template <typename Fn>
httplib::Server::Handler SignedIn(const CrmServer& server, Fn page) {
    // The page function is copied into the handler, but the server is held by reference. That
    // works because the handler is stored in the httplib server that this CrmServer owns.
    return [&server, page](const httplib::Request& req, httplib::Response& res) {
        const auto who = server.SessionOf(req);
        if (!who) {
            res.status = 403;
            res.set_content(Page("未登录", "<p id=\"denied\">请先登录</p>"), kHtml);
            return;
        }
        // Dereferencing is valid here because the branch above has returned when there was no
        // session.
        page(req, res, *who);
    };
}

// Target of the hidden frame's navigations: the message is in the requested address, so the answer
// can be empty.
void Blank(const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("", ""), kHtml);
}

}  // namespace

// Read against the format in the header, the group is 一组, the month text 甲, the week text 乙, the
// month's sales 5000 at rank 3 and the day's sales 800 at rank 1.
std::string DefaultFiguresReply() {
    return "Yes:一组:x:甲:y:乙:5000:3:800:1";
}

void SetFiguresReply(CrmServer& server, const std::string& reply) {
    std::lock_guard lock(g_mutex);
    g_state[&server].figures = reply;
}

// Replaces the previous observer; an empty function turns the calls off. A request that has
// already copied the old observer may still call it after this returns.
void SetScreenPopObserver(CrmServer& server, std::function<void()> observer) {
    std::lock_guard lock(g_mutex);
    g_state[&server].screenPopObserver = std::move(observer);
}

void SetDemoNotices(CrmServer& server, int ms) {
    std::lock_guard lock(g_mutex);
    g_state[&server].demoNoticesMs = ms;
}

void RegisterWorkspacePages(CrmServer& server) {
    {
        std::lock_guard lock(g_mutex);
        g_state[&server] = WorkspaceState{};
    }
    httplib::Server& http = server.http();
    const CrmServer& crm = server;

    auto home = SignedIn(crm, [&crm](const httplib::Request&, httplib::Response& res,
                                     const SessionInfo& who) { res.set_content(HomePage(crm, who), kHtml); });
    http.Get("/system/", home);
    http.Get("/system/index.php", home);

    // The customer search: lists what was asked for and links back home.
    http.Get("/system/search.php",
             SignedIn(crm, [](const httplib::Request& req, httplib::Response& res, const SessionInfo&) {
                 const std::string asked = Escape(req.get_param_value("q"));
                 res.set_content(Page("客户查询", "<p id=\"asked\">查询：" + asked +
                                                      "</p><a id=\"home\" href=\"index.php\">返回主页</a>"),
                                 kHtml);
             }));

    http.Get("/system/dial-later.php",
             SignedIn(crm, [&crm](const httplib::Request& req, httplib::Response& res, const SessionInfo&) {
                 const std::string ms = req.get_param_value("ms");
                 const int delay = ms.empty() ? 1000 : std::clamp(std::atoi(ms.c_str()), 0, 60000);
                 res.set_content(DialLaterPage(crm, delay), kHtml);
             }));

    http.Get("/system/verify.php",
             SignedIn(crm, [](const httplib::Request&, httplib::Response& res, const SessionInfo& who) {
                 res.set_content(Page("验证", "<p id=\"verify\">请验证身份：" + Escape(who.account) + "</p>"),
                                 kHtml);
             }));

    http.Get("/system/usermanager/openCTI.php",
             SignedIn(crm, [&crm](const httplib::Request& req, httplib::Response& res, const SessionInfo&) {
                 if (const auto observer = StateOf(&crm).screenPopObserver) {
                     observer();
                 }
                 const std::string tel =
                     CrmServer::UnscrambleHex(req.get_param_value("tel"), crm.options().telKey);
                 std::string body = "<p id=\"caller\">" + Escape(tel) + "</p>";
                 body += "<p id=\"fenji\">" + Escape(req.get_param_value("fenji")) + "</p>";
                 body += "<p id=\"bjtel\">" + Escape(req.get_param_value("BJTel")) + "</p>";
                 body += "<p id=\"time\">" + Escape(req.get_param_value("t")) + "</p>";
                 if (req.has_param("type")) {
                     body += "<p id=\"type\">" + Escape(req.get_param_value("type")) + "</p>";
                 }
                 res.set_content(Page("来电弹屏", body), kHtml);
             }));

    // The client joins these to its base with a doubled slash.
    struct Notice {
        const char* pattern;
        const char* title;
    };
    static const Notice notices[] = {{R"(/system/+usermanager/daiban\.php)", "待办事项"},
                                     {R"(/system/+kefu/telephone\.php)", "未接电话"},
                                     {R"(/system/+usermanager/customer_message\.php)", "未读短信"}};
    for (const Notice& n : notices) {
        const std::string title = n.title;
        http.Get(n.pattern, SignedIn(crm, [title](const httplib::Request& req, httplib::Response& res,
                                                  const SessionInfo&) {
                     res.set_content(Page(title, "<h1>" + title + "</h1><p id=\"lastid\">" +
                                                     Escape(req.get_param_value("lastid")) + "</p>"),
                                     kHtml);
                 }));
    }

    http.Get("/system/adminuser/faq2.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("初次使用", "<h1>初次使用帮助</h1>"), kHtml);
    });
    // A report that never stops growing: 4 MiB more every 100 ms that it never lets go, and a line
    // more on screen each time, as a CRM page with a runaway script does.
    http.Get("/system/endless.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("报表",
                             "<h1>报表</h1><script>var kept=[];function grow(){"
                             "var a=new Float64Array(524288);a.fill(kept.length);kept.push(a);"
                             "var p=document.createElement('p');p.textContent='第'+kept.length+'行';"
                             "document.body.appendChild(p);setTimeout(grow,100);}grow();</script>"),
                        kHtml);
    });
    http.Get("/system/calling.php", Blank);
    http.Get("/system/chanspy.php", Blank);
    http.Get("/system/blank.html", Blank);

    http.Get("/system/getInitInfo.php", [&crm](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") != "iswx" || !crm.SessionOf(req)) {
            res.set_content("No", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(StateOf(&crm).figures, "text/plain; charset=utf-8");
    });
    http.Get("/system/logout.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain; charset=utf-8");
    });
}

}  // namespace crm
