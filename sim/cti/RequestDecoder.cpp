/*
 * Turns the bytes of one request into named values by walking the field list of its layout. Decode
 * picks the layout from the type id and length, pads a short message, reads the sequence number
 * and hands each field to DecodeField. Departures from the layout are collected as text in
 * `problems` and do not stop the decoding, so a caller gets both the values and the complaints.
 * The lookups and ToString then work on that result alone.
 */
#include "sim/cti/RequestDecoder.h"

#include <algorithm>
#include <cstdio>

#include "sim/cti/WireBytes.h"

namespace q5::sim {
namespace {

// The format must take the name first as %s, then at most two %lld; unused numbers are ignored.
// Longer results are cut to 159 characters.
std::string Describe(const char* format, const char* name, long long a = 0, long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, name, a, b);
    return text;
}

// The casts restore the sign at the field's own width: raw 0xFFFE is 65534, but as I16 it gives
// -2. Other kinds keep the unsigned value.
int64_t ReadNumber(const uint8_t* at, const FieldSpec& field) {
    uint64_t raw = wire::ReadBig(at, field.width);
    switch (field.kind) {
        case FieldKind::I16:
            return static_cast<int16_t>(raw);
        case FieldKind::I32:
            return static_cast<int32_t>(raw);
        default:
            return static_cast<int64_t>(raw);
    }
}

void DecodeText(const uint8_t* at, const FieldSpec& field, DecodedRequest& out) {
    size_t width = static_cast<size_t>(field.width);
    // Without a NUL, n equals the width and the whole field is text. With width 4 and bytes '8'
    // '0' 0 'x' the text is "80" and the 'x' is reported below.
    size_t n = std::find(at, at + width, uint8_t{0}) - at;
    out.fields.emplace_back(field.name, std::string(reinterpret_cast<const char*>(at), n));
    if (field.kind == FieldKind::TextTerminated && n == width)
        out.problems.push_back(Describe("%s: no terminator in %lld bytes", field.name, field.width));
    if (std::any_of(at + n, at + width, [](uint8_t b) { return b != 0; }))
        out.problems.push_back(Describe("%s: bytes after the text are not zero", field.name));
}

void DecodeField(const uint8_t* message, const FieldSpec& field, DecodedRequest& out) {
    const uint8_t* at = message + field.offset;
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::TextTerminated:
            DecodeText(at, field, out);
            return;
        case FieldKind::Zero:
            // Padding adds no entry to `fields`; it only shows up as a problem. Offset 10 and
            // width 3 are reported as bytes 10 to 12.
            if (std::any_of(at, at + field.width, [](uint8_t b) { return b != 0; }))
                out.problems.push_back(Describe("%s: bytes %lld to %lld are not all zero", field.name,
                                                field.offset, field.offset + field.width - 1));
            return;
        default: {
            int64_t value = ReadNumber(at, field);
            out.fields.emplace_back(field.name, value);
            // The received value is kept even when it is not the fixed one.
            if (field.fixed && value != field.fixedValue)
                out.problems.push_back(
                    Describe("%s: %lld instead of %lld", field.name, value, field.fixedValue));
        }
    }
}

bool PlainText(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"'; });
}

}  // namespace

// A missing field reads as 0, just like a field holding 0; use Find to tell them apart.
int64_t DecodedRequest::Number(std::string_view field) const {
    const FieldValue* value = Find(field);
    return value ? value->Number() : 0;
}

std::string DecodedRequest::Text(std::string_view field) const {
    const FieldValue* value = Find(field);
    return value ? value->Text() : std::string();
}

std::string DecodedRequest::ToString() const {
    std::string out = name + " seq=" + std::to_string(sequence);
    for (const auto& field : fields) {
        out += ' ';
        out += field.name;
        out += '=';
        if (!field.IsText()) {
            out += std::to_string(field.Number());
            continue;
        }
        std::string text = field.Text();
        // Plain text without spaces stands bare, as in phone=8001; empty text or text with spaces
        // is quoted; anything else, a quote character included, becomes hex.
        if (PlainText(text) && text.find(' ') == std::string::npos && !text.empty())
            out += text;
        else if (PlainText(text))
            out += '"' + text + '"';
        else
            out += "hex:" + wire::HexText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    return out;
}

DecodedRequest RequestDecoder::Decode(const uint8_t* message, size_t length) {
    DecodedRequest out;
    out.length = length;
    if (length == 0 || message == nullptr) {
        out.name = "UNKNOWN";
        out.problems.push_back("empty message");
        return out;
    }
    out.typeId = message[0];
    const MessageSpec* spec = FindRequest(out.typeId, length);
    if (!spec) {
        out.name = "UNKNOWN";
        out.problems.push_back(Describe("%s: type id %lld has no request layout", "message", out.typeId));
        return out;
    }
    out.name = spec->name;
    out.expectedLength = static_cast<size_t>(spec->length);
    if (length != out.expectedLength)
        out.problems.push_back(Describe("%s: length %lld, expected %lld", spec->name,
                                        static_cast<long long>(length), spec->length));

    // Bytes missing from a short message read as zero, so every field still has a value.
    std::vector<uint8_t> padded(message, message + length);
    // Only ever grows the copy: surplus bytes of a long message stay and are not decoded. The
    // layout's length must cover all its fields and the five leading bytes, since the reads below
    // do no bounds check.
    if (padded.size() < out.expectedLength)
        padded.resize(out.expectedLength, 0);
    // Byte 0 is the type id; the sequence number takes bytes 1 to 4.
    out.sequence = static_cast<uint32_t>(wire::ReadBig(padded.data() + 1, 4));
    if (out.sequence == 0)
        out.problems.push_back("sequence number 0");
    for (const auto& field : spec->fields)
        DecodeField(padded.data(), field, out);
    return out;
}

}  // namespace q5::sim
