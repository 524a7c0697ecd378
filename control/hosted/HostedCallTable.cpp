/*
 * Decides what a gated control method does on the hosted back-end: call a hosted method, or show a
 * fixed text.
 */
#include "control/hosted/HostedCallTable.h"

#include "contract/Rows.h"

namespace telvane {

namespace {

struct NotForwarded {
    const char* name;  // of the control's method
    const char* text;
};
constexpr NotForwarded kNotForwarded[] = {
    {"cmdCallDivertEx", "cmdCallDivertEx I/F not implement"},
    {"cmdCompleteDivert", "cmdCompleteDivert I/F not implement"},
};

// Runs at compile time: a new gated method with neither a hosted call nor a text stops the build
// instead of failing at a user's call.
consteval bool EveryGatedMethodLandsSomewhere() {
    for (const MethodRow& method : kMethodRows) {
        if (method.routing == Routing::Gated && !hostedapi::CallsHostedMethod(method.name) &&
            !contract::HasRow(kNotForwarded, method.name))
            return false;
    }
    return true;
}
static_assert(EveryGatedMethodLandsSomewhere(), "a gated method has no hosted call site");

}  // namespace

HostedCall HostedCallFor(const MethodRow& method) {
    if (method.routing != Routing::Gated)
        return {};
    // The texts are looked up first, so a method listed there is never forwarded. cmdCallDivertEx,
    // for one, yields no hosted row and its text.
    if (const NotForwarded* row = contract::FindRow(kNotForwarded, method.name))
        return {nullptr, row->text};
    return {hostedapi::HostedMethodFor(method.name), nullptr};
}

}  // namespace telvane
