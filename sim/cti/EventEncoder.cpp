/*
 * Turns named field values into the bytes of one message, using the offsets, widths and kinds that
 * the catalogue gives for it. Encode starts from a zeroed buffer with the id in its first byte and
 * applies the values in order, while Set patches a single field of a finished message. Both go
 * through the same checked write, so they accept and refuse the same values.
 */
#include "sim/cti/EventEncoder.h"

#include <algorithm>

#include "sim/cti/WireBytes.h"

namespace q5::sim {
namespace {

// One byte takes -128 to 255, two bytes take -32768 to 65535. The shifts need a width of 1 to 7
// bytes.
bool Fits(int64_t value, int width) {
    // A field accepts both its signed and its unsigned range, so 0xFFFF and -1 both mean FF FF.
    int bits = width * 8;
    int64_t low = -(int64_t{1} << (bits - 1));
    int64_t high = (int64_t{1} << bits) - 1;
    return value >= low && value <= high;
}

bool Fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

// All checks come before the first write, so a refused value leaves the message unchanged. The
// length check comes first because the field's offset is only valid in a buffer of the spec's
// size.
bool Put(const MessageSpec& spec, const FieldValue& value, std::vector<uint8_t>& out, std::string* error) {
    if (out.size() != static_cast<size_t>(spec.length))
        return Fail(error, std::string("not a message of ") + spec.name);
    const FieldSpec* field = FindField(spec, value.name);
    if (!field || field->kind == FieldKind::Zero)
        return Fail(error, std::string(spec.name) + " has no field " + value.name);
    uint8_t* at = out.data() + field->offset;
    bool isText = field->kind == FieldKind::Text || field->kind == FieldKind::TextTerminated;
    if (isText != value.IsText())
        return Fail(error, value.name + (isText ? " takes a text" : " takes a number"));
    if (isText) {
        // A terminated text keeps its last byte for the NUL: a width of 8 holds 7 characters, a
        // plain text field of that width holds 8.
        size_t room = static_cast<size_t>(field->width) - (field->kind == FieldKind::TextTerminated ? 1 : 0);
        std::string text = value.Text();
        // Clearing the whole field first keeps the tail of a longer earlier text from showing
        // behind a shorter one when Set patches a message.
        std::fill(at, at + field->width, uint8_t{0});
        std::copy_n(text.begin(), std::min(room, text.size()), at);
        return true;
    }
    if (!Fits(value.Number(), field->width))
        return Fail(error, value.name + " does not fit in " + std::to_string(field->width) + " bytes");
    wire::WriteBig(at, field->width, static_cast<uint64_t>(value.Number()));
    return true;
}

}  // namespace

bool EventEncoder::Set(const MessageSpec& spec, const FieldValue& value, std::vector<uint8_t>& message,
                       std::string* error) {
    return Put(spec, value, message, error);
}

std::vector<uint8_t> EventEncoder::Encode(std::string_view nameOrId, const FieldValues& values,
                                          std::string* error) {
    const MessageSpec* spec = FindEvent(nameOrId);
    if (!spec) {
        Fail(error, "unknown message " + std::string(nameOrId));
        return {};
    }
    return Encode(*spec, values, error);
}

// A name given twice keeps its last value. An empty result can only mean failure, since a success
// holds at least the id byte.
std::vector<uint8_t> EventEncoder::Encode(const MessageSpec& spec, const FieldValues& values,
                                          std::string* error) {
    std::vector<uint8_t> out(static_cast<size_t>(spec.length), 0);
    out[0] = spec.id;
    for (const auto& value : values) {
        if (!Put(spec, value, out, error))
            return {};
    }
    return out;
}

}  // namespace q5::sim
