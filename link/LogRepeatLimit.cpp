#include "link/LogRepeatLimit.h"

#include <algorithm>
#include <chrono>

namespace q5::link {

LinkLogRepeatLimit::Kind* LinkLogRepeatLimit::Find(const char* kind, const char* location,
                                                   base::MonoClock::time_point now) {
    for (Kind& k : kinds_) {
        if (k.kind == kind)
            return &k;
    }
    if (kinds_.size() >= kKinds)
        return nullptr;
    return &kinds_.emplace_back(Kind{kind, location != nullptr ? location : "", kBurst, now, now, 0});
}

bool LinkLogRepeatLimit::Admit(const char* kind, const char* location, base::MonoClock::time_point now,
                               std::vector<Dropped>* told) {
    std::lock_guard<std::mutex> guard(lock_);
    Kind* self = Find(kind, location, now);
    if (self != nullptr) {
        const double seconds = std::chrono::duration<double>(now - self->refilled).count();
        self->tokens = std::min(kBurst, self->tokens + seconds * kPerSecond);
        self->refilled = now;
    }
    const bool admitted = self == nullptr || self->tokens >= 1;
    if (admitted && self != nullptr)
        self->tokens -= 1;
    if (!admitted) {
        ++self->dropped;
        self->lastDropped = now;
    }
    for (Kind& k : kinds_) {
        const bool quiet = now - k.lastDropped >= std::chrono::seconds(1);
        if (k.dropped > 0 && ((&k == self && admitted) || (&k != self && quiet))) {
            told->push_back({k.kind, k.location, k.dropped});
            k.dropped = 0;
        }
    }
    return admitted;
}

}  // namespace q5::link
