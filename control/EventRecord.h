#pragma once
// What travels from the link's threads to the host's thread for one window message: the values
// of the event (or events) to fire, already as the automation values the sinks get, in UTF-8.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/Variant.h"

namespace telvane {

// The control's private window messages, WM_APP + 0x65 to WM_APP + 0x96.
constexpr std::uint32_t kFirstEventMessage = 0x8065;
constexpr std::uint32_t kLastEventMessage = 0x8096;

// The bound of the window's queue of event records: at kEventBacklogHigh waiting the link stops
// reading (TCP pushes back on the server), at kEventBacklogLow it reads again. What one chunk read
// before the stop still brings is queued beyond the mark, never dropped.
constexpr std::size_t kEventBacklogHigh = 4096;
constexpr std::size_t kEventBacklogLow = 1024;

struct FiredEvent {
    std::int32_t dispid = 0;
    // In parameter order: VT_I2, VT_I4 or VT_BSTR as the parameter's type. Fired as they are.
    std::vector<com::Variant> args;
};

struct EventRecord {
    std::uint32_t message = 0;
    std::vector<FiredEvent> events;  // fired in this order
};

}  // namespace telvane
