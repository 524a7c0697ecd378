/*
 * Holds the one session record, created on the first call.
 */
#include "client/session/Session.h"

namespace q5 {

SessionRecord& session() {
    static SessionRecord record;
    return record;
}

}  // namespace q5
