#include "control/RecordDispatch.h"

#include <cstring>

#include "contract/TelvaneInterface.h"
#include "contract/TypeSignature.h"

namespace telvane {

namespace {

template <typename T>
T ReadNumber(const std::uint8_t* record, std::size_t offset) {
    T value{};
    // A number that would run past the record reads as 0. Copying bytes also allows odd offsets,
    // such as the 16-bit value at 7.
    if (offset + sizeof(T) <= kRecordSize)
        std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// The bytes of a text field, where they lie: up to its first zero or the end of the field, then cut to
// limit without splitting a character of the code page.
std::string_view WireText(const std::uint8_t* record, const Field& field, const q5::base::CodePage& cp) {
    if (field.offset >= kRecordSize)
        return {};
    const std::size_t width = std::min<std::size_t>(field.width, kRecordSize - field.offset);
    const char* begin = reinterpret_cast<const char*>(record + field.offset);
    const void* zero = std::memchr(begin, 0, width);
    std::string_view text(begin, zero ? static_cast<const char*>(zero) - begin : width);
    if (field.limit != 0 && text.size() > field.limit)
        text = text.substr(0, cp.CutLength(text, field.limit));
    return text;
}

// Parameter types of each event, by dispatch id.
const std::vector<ParamType>& EventParamTypes(std::int32_t dispid) {
    // Built on the first call; the language makes other threads wait until it is complete. The
    // table has 128 slots and is indexed unchecked while it is filled, so the dispatch ids in
    // EventRows must stay within 0 to 127.
    static const auto table = [] {
        std::vector<std::vector<ParamType>> types(128);
        for (const EventRow& row : EventRows()) {
            for (const Param& p : ParseParams(row.params))
                types[row.dispid].push_back(p.type);
        }
        return types;
    }();
    // Static because the function returns a reference; with this empty list, the caller passes
    // each argument as text.
    static const std::vector<ParamType> none;
    return dispid >= 0 && dispid < static_cast<std::int32_t>(table.size()) ? table[dispid] : none;
}

// Into `slot` in the parameter's type. A text goes into the text the slot already holds, so a pooled
// record reuses its buffers instead of allocating per event.
void AssignEventValue(com::Variant& slot, const std::uint8_t* record, const Field& field,
                      const RecordContext& ctx, ParamType type) {
    const bool number = type == ParamType::I2 || type == ParamType::I4;
    if (field.source == Source::Text && !number) {
        // Decoded straight into the slot's text: no text of its own on the way.
        const std::string_view wire = WireText(record, field, ctx.codePage);
        if (q5::base::CodePage::IsAscii(wire))
            slot.AssignText(wire);
        else
            slot.AssignText(ctx.codePage.FromWire(wire));
        return;
    }
    const LogValue value = ReadLogValue(record, field, ctx);
    switch (type) {
        case ParamType::I2:
            slot = com::Variant(static_cast<std::int16_t>(value.number));
            return;
        case ParamType::I4:
            slot = com::Variant(static_cast<std::int32_t>(value.number));
            return;
        default:
            break;
    }
    slot.AssignText(value.isText ? value.text : std::to_string(value.number));
}

bool Fires(const EmitRow& emit, const std::uint8_t* record) {
    if (emit.when == When::Always)
        return true;
    // The call-state layout keeps UserType at offset 7.
    const std::int16_t userType = ReadNumber<std::int16_t>(record, 7);
    // Types 5 and 9 satisfy UserTypeFreeing; any condition besides that and Always counts as its
    // opposite, so of two emits with opposite conditions exactly one fires.
    const bool freeing = userType == 5 || userType == 9;
    return emit.when == When::UserTypeFreeing ? freeing : !freeing;
}

}  // namespace

LogValue ReadLogValue(const std::uint8_t* record, const Field& field, const RecordContext& ctx) {
    LogValue v;
    switch (field.source) {
        case Source::I16:
            v.number = ReadNumber<std::int16_t>(record, field.offset);
            break;
        case Source::I32:
            v.number = ReadNumber<std::int32_t>(record, field.offset);
            break;
        case Source::U8:
            v.number = ReadNumber<std::uint8_t>(record, field.offset);
            break;
        case Source::I32Low16:
            // 0x00018001 keeps 0x8001, which reads as -32767.
            v.number = static_cast<std::int16_t>(ReadNumber<std::int32_t>(record, field.offset));
            break;
        case Source::I32Text:
            v.isText = true;
            v.text = std::to_string(ReadNumber<std::int32_t>(record, field.offset));
            break;
        case Source::Text:
            v.isText = true;
            v.text = ctx.codePage.FromWire(WireText(record, field, ctx.codePage));
            break;
        case Source::ReasonCode:
            v.isText = true;
            // The byte is promoted to int, so 7 gives the digit "7" and not a control character.
            v.text = std::to_string(ReadNumber<std::uint8_t>(record, field.offset));
            break;
        case Source::ReasonName:
            v.isText = true;
            // Without a lookup function the name is an empty text.
            v.text = ctx.reasonName ? ctx.reasonName(ReadNumber<std::uint8_t>(record, field.offset)) : "";
            break;
        case Source::LoginId:
            v.number = ctx.loginId;
            break;
    }
    return v;
}

std::string FormatLine(const char* format, const std::vector<LogValue>& values) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = format; *p; ++p) {
        // Only %d and %s are placeholders, and either takes a number or a text, since the value's
        // own kind decides. Anything else, "%5d" included, is copied as it stands.
        if (p[0] != '%' || (p[1] != 'd' && p[1] != 's')) {
            out.push_back(*p);
            continue;
        }
        // "%d/%s" with the single value 5 gives "5/": a placeholder without a value prints
        // nothing, and surplus values are ignored.
        if (next < values.size()) {
            const LogValue& v = values[next];
            out += v.isText ? v.text : std::to_string(v.number);
        }
        ++next;
        // Steps over the '%'; the loop's own increment passes the letter.
        ++p;
    }
    return out;
}

std::string RecordLogLine(const std::uint8_t* record, const RecordRow& row, const RecordContext& ctx) {
    std::vector<LogValue> values;
    values.reserve(row.logFields.size());
    for (const Field& f : row.logFields) {
        values.push_back(ReadLogValue(record, f, ctx));
        // A server text never starts a log line of its own.
        for (char& c : values.back().text) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
    }
    return FormatLine(row.logLine.c_str(), values);
}

std::unique_ptr<EventRecord> BuildEventRecord(const std::uint8_t* record, const RecordRow& row,
                                              const RecordContext& ctx) {
    auto out = std::make_unique<EventRecord>();
    if (!FillEventRecord(record, row, ctx, *out))
        return nullptr;
    return out;
}

bool FillEventRecord(const std::uint8_t* record, const RecordRow& row, const RecordContext& ctx,
                     EventRecord& out) {
    // Leaves `out` untouched when the row has no message or no emits.
    if (row.message == 0 || row.emits.empty())
        return false;
    out.message = row.message;
    std::size_t fired = 0;
    for (const EmitRow& emit : row.emits) {
        if (!Fires(emit, record))
            continue;
        const std::vector<ParamType>& types = EventParamTypes(emit.dispid);
        // Entries from an earlier use are overwritten first and new ones added only past them. A
        // record that held three events and now fires one reuses entry 0, and the final resize
        // drops the other two.
        if (fired == out.events.size())
            out.events.emplace_back();
        FiredEvent& event = out.events[fired++];
        event.dispid = emit.dispid;
        // Arguments already there survive the resize, which lets AssignEventValue reuse their text
        // buffers.
        event.args.resize(emit.args.size());
        for (std::size_t i = 0; i < emit.args.size(); ++i) {
            // An argument beyond the event's declared parameters is sent as text.
            const ParamType type = i < types.size() ? types[i] : ParamType::Bstr;
            AssignEventValue(event.args[i], record, emit.args[i], ctx, type);
        }
    }
    out.events.resize(fired);
    // True even when no emit's condition held; the record then carries the message with an empty
    // event list.
    return true;
}

}  // namespace telvane
