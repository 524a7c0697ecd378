// What the state values in the control's call events mean, as the CTI server gives them and a
// hosted back-end raises them: the one reading the desktop and the back-ends share.
#pragma once

#include <cstdint>

namespace telvane {

// IOFlag of connected.
inline constexpr std::int16_t kIoFlagInbound = 1;
// An answered outbound call: the desktop opens its screen pop now (an inbound call had its own when
// it rang).
inline constexpr std::int16_t kIoFlagOutboundAnswered = 9;

// status of HoldDataUpdate: the caller is back; any other value: the caller is held.
inline constexpr std::int16_t kHoldRetrieved = 0;
inline constexpr std::int16_t kHoldHeld = 1;

// status of CallDivertUpdate: the call went to the target, or it is back with the agent.
inline constexpr std::int16_t kDivertDone = 1;
inline constexpr std::int16_t kDivertBack = 0;

// Why a call the agent made, or a transfer, did not go through, as the SIP back-end tells it: in
// mixData of hurryHangUp and in assID of CallDivertUpdate with kDivertBack. The CTI server puts
// other values there, so the desktop reads them only from the SIP back-end.
enum class CallFailure : std::int16_t {
    NotSaid = 0,
    Busy = 1,      // 486, 600
    Unknown = 2,   // no such number: 404, 484, 604
    NoAnswer = 3,  // rang out, or nobody answered in time
    Rejected = 4,  // declined or refused otherwise
};

constexpr bool OpensScreenPopWhenAnswered(std::int16_t ioFlag) {
    return ioFlag == kIoFlagOutboundAnswered;
}
constexpr bool IsHeld(std::int16_t holdStatus) {
    return holdStatus != kHoldRetrieved;
}

}  // namespace telvane
