// baresip's control stream as the SIP back-end reads it: whatever bytes come, the reader holds no
// more than one bounded message, reads the same however the bytes are cut into reads, and every
// message it gives is an object that reads back the same from Qt's own writing of it.
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sip/ControlJson.h"
#include "sip/ControlReader.h"

using q5::fuzz::Require;
using q5sip::ControlReader;

namespace {

struct Outcome {
    std::vector<QJsonObject> messages;
    std::vector<std::string> problems;
};

// Feeds `stream` in reads whose lengths come from `cuts` (cycled), checking the bound after each.
Outcome Read(std::string_view stream, std::string_view cuts) {
    Outcome outcome;
    ControlReader reader({[&](const QJsonObject& m) { outcome.messages.push_back(m); },
                          [&](const std::string& p) { outcome.problems.push_back(p); }},
                         QStringLiteral("GBK"));
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        const size_t length =
            cuts.empty() ? stream.size() : 1 + static_cast<unsigned char>(cuts[i % cuts.size()]);
        const size_t n = std::min(length, stream.size() - at);
        reader.Feed(stream.data() + at, n);
        at += n;
        Require(reader.HeldBytes() <= ControlReader::kMaxMessage, "no more than one bounded message is held");
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes say how the rest is cut into reads.
    const std::string_view input = q5::fuzz::AsText(data, size);
    const size_t cutCount = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 8;
    const std::string_view cuts = input.substr(input.empty() ? 0 : 1, cutCount);
    const std::string_view stream = input.substr(std::min(input.size(), 1 + cutCount));

    const Outcome whole = Read(stream, {});
    const Outcome pieces = Read(stream, cuts);
    Require(whole.messages == pieces.messages, "the messages do not depend on how the reads are cut");
    Require(whole.problems == pieces.problems, "nor do the problems told");
    for (const QJsonObject& message : whole.messages) {
        const QByteArray written = QJsonDocument(message).toJson(QJsonDocument::Compact);
        const auto reread = q5sip::ReadControlObject(written.toStdString(), QStringLiteral("GBK"));
        Require(reread && *reread == message, "a message reads back the same from Qt's writing");
    }
    // The JSON reader on its own, on bytes that are no frame.
    if (const auto object = q5sip::ReadControlObject(stream, QStringLiteral("GBK")))
        Require(!QJsonDocument(*object).toJson().isEmpty(), "an object read is a document Qt writes");
    return 0;
}
