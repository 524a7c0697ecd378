#include "control/AdapterCalls.h"

#include <unordered_map>
#include <vector>

#include "contract/TelvaneInterface.h"
#include "link/CtiCommands.h"

namespace telvane {

namespace {

// The command row of each method that reaches the adapter, by dispatch id: the interface table
// and the command catalogue meet by the method's name.
const std::unordered_map<com::DISPID, const q5::link::CommandSpec*>& CommandsByDispid() {
    static const auto byId = [] {
        std::unordered_map<com::DISPID, const q5::link::CommandSpec*> index;
        for (const MethodRow& method : MethodRows()) {
            if (const q5::link::CommandSpec* command = q5::link::FindCommand(method.name))
                index.emplace(method.dispid, command);
        }
        return index;
    }();
    return byId;
}

// The checked arguments as the adapter takes them: texts, and numbers (a bool as 1 or 0).
std::vector<CommandArg> ArgumentsOf(const com::Invocation& call) {
    std::vector<CommandArg> args(call.args.size());
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        switch (call.args[i].Type()) {
            case com::VT_BSTR:
                args[i].text = call.Bstr(i);
                args[i].isText = true;
                break;
            case com::VT_BOOL:
                args[i].number = call.Bool(i) ? 1 : 0;
                break;
            case com::VT_I2:
                args[i].number = call.I2(i);
                break;
            default:
                args[i].number = call.I4(i);
                break;
        }
    }
    return args;
}

}  // namespace

bool CallAdapter(CCorvodll& adapter, const com::Invocation& call, std::int32_t* result) {
    const auto& byId = CommandsByDispid();
    const auto row = byId.find(call.member.id);
    if (row == byId.end())
        return false;
    const std::int32_t value = adapter.Command(*row->second, ArgumentsOf(call));
    if (result)
        *result = value;
    return true;
}

}  // namespace telvane
