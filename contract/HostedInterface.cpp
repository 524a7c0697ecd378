/*
 * Turns the hosted rows into the member lists that type information is made of, in row order,
 * after comparing the property and event rows with the control's own tables while compiling, so
 * that one without its counterpart stops the build.
 */
#include "contract/HostedInterface.h"

#include "contract/TypeSignature.h"

namespace hostedapi {

namespace {

// What the rows promise is checked where they are compiled.
consteval bool EveryHostedNameIsTheControls() {
    for (const HostedPropertyRow& row : kHostedPropertyRows) {
        // HasRow comes first because RowNamed throws for an unknown name, which would end the
        // constant evaluation before the assertion could give its message. The type is matched
        // with what the control holds, not with what it declares.
        if (!contract::HasRow(telvane::kPropertyRows, row.name) ||
            std::string_view(contract::RowNamed(telvane::kPropertyRows, row.name).held) != row.type)
            return false;
    }
    for (const HostedEventRow& row : kHostedEventRows) {
        if (!contract::HasRow(telvane::kEventRows, row.name) ||
            (row.then && !contract::HasRow(telvane::kEventRows, row.then)))
            return false;
    }
    return true;
}
static_assert(EveryHostedNameIsTheControls(),
              "a hosted property or event has no counterpart of its type on the control");

}  // namespace

std::vector<com::MemberInfo> DispatchMembers() {
    std::vector<com::MemberInfo> members;
    for (const HostedPropertyRow& row : kHostedPropertyRows)
        members.push_back({row.id, row.name, com::MemberKind::Property, {}, telvane::VarTypeOf(row.type)});
    for (const HostedMethodRow& row : kHostedMethodRows)
        members.push_back(
            {row.id, row.name, com::MemberKind::Method, telvane::ParamInfos(row.params), com::VT_EMPTY});
    return members;
}

std::vector<com::MemberInfo> EventMembers() {
    std::vector<com::MemberInfo> members;
    for (const HostedEventRow& row : kHostedEventRows)
        members.push_back({row.id, row.name, com::MemberKind::Method, {}, com::VT_EMPTY});
    return members;
}

}  // namespace hostedapi
