#pragma once
// The q5.ini the Debian package ships in /etc/q5 (configured with the build's defaults), for the
// tests that check it against the README and against each reader's defaults.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace q5::test {

inline std::string ShippedQ5Ini() {
    std::ifstream in(Q5_SHIPPED_Q5_INI, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped file with every key it lists set: the ';' before each "Name=" line removed, so each
// key holds the default the file shows for it.
inline std::string ShippedQ5IniWithEveryKeySet() {
    static const std::regex commentedKey(R"(;[A-Za-z]+=.*)");
    std::istringstream in(ShippedQ5Ini());
    std::string out, line;
    while (std::getline(in, line))
        out += (std::regex_match(line, commentedKey) ? line.substr(1) : line) + "\n";
    return out;
}

}  // namespace q5::test
