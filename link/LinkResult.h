// What the link's own operations report, one name for each outcome: their callers never read a
// 1 for done in one place and a 0 for done in the next. The control's methods keep their numbers:
// CCtiClient::Send maps a refused frame to -1 there.
#pragma once

namespace q5::link {

enum class LinkResult {
    Ok,  // done: the frame or entry is queued, the server is set, the thread or the connect under way
    AlreadyStarted,  // CCtiClient::Start of a started client: nothing changed
    Refused,         // the arguments or the queue refused it; nothing was queued or set
    Failed,          // the system refused a resource (socket, event, thread); the failure is logged
};

}  // namespace q5::link
