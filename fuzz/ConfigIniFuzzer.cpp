// config.ini: whatever the file holds (UTF-8, a carried-over GBK file or neither), it reads as the
// seven fields without white space around them, and the text written from them reads back as the
// same fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings/ConfigFile.h"
#include "fuzz/FuzzSupport.h"

using q5::fuzz::Require;

namespace {

const std::string* FieldOf(const q5::base::ConfigFields& f, int i) {
    const std::string* fields[] = {&f.ctiIp,    &f.ctiPort,    &f.extension, &f.account,
                                   &f.serverIp, &f.serverPort, &f.protocol};
    return fields[i];
}

bool Trimmed(const std::string& value) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const q5::fuzz::ScratchFile file("config.ini");
    file.Write(q5::fuzz::AsText(data, size));

    const auto read = q5::base::ReadConfigFile({file.Path()}, "GBK");
    Require(read.has_value(), "a config.ini that opens always reads");
    Require(read->protocol == "http" || read->protocol == "https", "the protocol is http or https");
    for (int i = 0; i < 7; ++i)
        Require(Trimmed(*FieldOf(*read, i)), "a value has no white space around it");
    file.Write(q5::base::ConfigFileText(*read));
    const auto reread = q5::base::ReadConfigFile({file.Path()}, "GBK");
    Require(reread.has_value(), "the written file reads");
    for (int i = 0; i < 7; ++i)
        Require(*FieldOf(*reread, i) == *FieldOf(*read, i), "a rewrite keeps every value");
    return 0;
}
