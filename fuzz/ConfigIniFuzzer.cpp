// config.ini: whatever the file holds (UTF-8, a carried-over GBK file or neither), it reads as the
// seven fields, and writing them back reads as the same fields (the writer trims each value).
#include <QString>
#include <cstddef>
#include <cstdint>

#include "client/session/ConfigFile.h"
#include "fuzz/FuzzSupport.h"

using q5::fuzz::Require;

namespace {

QString* FieldsOf(q5::ConfigFields& f, int i) {
    QString* fields[] = {&f.ctiIp,    &f.ctiPort,    &f.extension, &f.account,
                         &f.serverIp, &f.serverPort, &f.protocol};
    return fields[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const q5::fuzz::ScratchFile file("config.ini");
    file.Write(q5::fuzz::AsText(data, size));
    const QString path = QString::fromStdString(file.Path());

    const auto read = q5::ReadConfigFile(path, QStringLiteral("GBK"));
    Require(read.has_value(), "a config.ini that opens always reads");
    Require(read->protocol == QLatin1String("http") || read->protocol == QLatin1String("https"),
            "the protocol is http or https");
    Require(q5::WriteConfigFile(path, *read), "the fields can be written back");
    auto reread = q5::ReadConfigFile(path, QStringLiteral("GBK"));
    Require(reread.has_value(), "the written file reads");
    q5::ConfigFields expected = *read;
    for (int i = 0; i < 7; ++i) {
        *FieldsOf(expected, i) = FieldsOf(expected, i)->trimmed();
        Require(*FieldsOf(*reread, i) == *FieldsOf(expected, i), "a rewrite keeps every value, trimmed");
    }
    return 0;
}
