// The stand-in programs' command lines: long options read with getopt_long, in order (no
// reordering), each handed to the program's own table of what it does.
#pragma once

#include <getopt.h>

#include <optional>
#include <string>

namespace q5::sim {

// Calls apply(option, value, typed) for every option of argv: value is null for an option that
// takes none, typed is the argument as given. Returns why the command line is refused (apply's
// reason, an unknown option, a missing value, an argument that is no option), nullopt when every
// argument was read. `shortOptions` lists the one-letter options, as getopt spells them.
template <class Apply>
std::optional<std::string> ReadOptions(int argc, char** argv, const option* options, Apply apply,
                                       const std::string& shortOptions = {}) {
    opterr = 0;  // the program says why, with its usage
    const std::string spec = "+:" + shortOptions;
    for (;;) {
        const int at = optind;
        const int found = getopt_long(argc, argv, spec.c_str(), options, nullptr);
        if (found == -1)
            break;
        const std::string typed = at < argc ? argv[at] : "";
        if (found == ':')
            return "missing value after " + typed;
        if (found == '?')
            return "unknown option " + typed;
        if (std::optional<std::string> refused = apply(found, optarg, typed))
            return refused;
    }
    if (optind < argc)
        return std::string("unexpected argument ") + argv[optind];
    return std::nullopt;
}

}  // namespace q5::sim
