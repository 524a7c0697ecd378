#pragma once
// What travels from the link's threads to the host's thread for one window message: the values
// of the event (or events) to fire, already in their parameter types and in UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace telvane {

// The control's private window messages, WM_APP + 0x65 to WM_APP + 0x96.
constexpr std::uint32_t kFirstEventMessage = 0x8065;
constexpr std::uint32_t kLastEventMessage = 0x8096;

// The bound of the window's queue of event records: at kEventBacklogHigh waiting the link stops
// reading (TCP pushes back on the server), at kEventBacklogLow it reads again. What one chunk read
// before the stop still brings is queued beyond the mark, never dropped.
constexpr std::size_t kEventBacklogHigh = 4096;
constexpr std::size_t kEventBacklogLow = 1024;

// std::int16_t for I2 parameters, std::int32_t for I4, std::string for texts.
using EventValue = std::variant<std::int16_t, std::int32_t, std::string>;

struct FiredEvent {
    std::int32_t dispid = 0;
    std::vector<EventValue> args;  // in parameter order
};

struct EventRecord {
    std::uint32_t message = 0;
    std::vector<FiredEvent> events;  // fired in this order
};

}  // namespace telvane
