#include "control/hosted/HostedCallTable.h"

#include <string_view>

namespace telvane {

namespace {

struct NotForwarded {
    const char* method;
    const char* text;
};
constexpr NotForwarded kNotForwarded[] = {
    {"cmdCallDivertEx", "cmdCallDivertEx I/F not implement"},
    {"cmdCompleteDivert", "cmdCompleteDivert I/F not implement"},
};

constexpr const NotForwarded* FindNotForwarded(std::string_view method) {
    for (const NotForwarded& row : kNotForwarded) {
        if (method == row.method)
            return &row;
    }
    return nullptr;
}

consteval bool EveryGatedMethodLandsSomewhere() {
    for (const MethodRow& method : kMethodRows) {
        if (method.routing == Routing::Gated && !hostedapi::HostedMethodFor(method.name) &&
            !FindNotForwarded(method.name))
            return false;
    }
    return true;
}
static_assert(EveryGatedMethodLandsSomewhere(), "a gated method has no hosted call site");

}  // namespace

HostedCall HostedCallFor(const MethodRow& method) {
    if (method.routing != Routing::Gated)
        return {};
    if (const NotForwarded* row = FindNotForwarded(method.name))
        return {nullptr, row->text};
    return {hostedapi::HostedMethodFor(method.name), nullptr};
}

}  // namespace telvane
