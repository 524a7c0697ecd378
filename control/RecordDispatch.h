#pragma once
// Reading an incoming record through its table row: the values of the log line and the event
// record. Pure functions of the record, so the adapter's handler stays a few lines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/text/CodePage.h"
#include "control/EventRecord.h"
#include "control/RecordTable.h"

namespace telvane {

// What a row may read besides the record itself.
struct RecordContext {
    const q5::base::CodePage& codePage;
    std::int32_t loginId;
    // Names a login failure reason code.
    const char* (*reasonName)(int code);
};

// One value as a log line shows it: a number for %d, a text for %s.
struct LogValue {
    bool isText = false;
    long long number = 0;
    std::string text;
};

// record: kRecordSize bytes. Never reads outside the record.
LogValue ReadLogValue(const std::uint8_t* record, const Field& field, const RecordContext& ctx);

// Fills a printf-like line that uses only %d and %s; a placeholder without a value prints as
// nothing, a value of the other kind prints as its number or its text.
std::string FormatLine(const char* format, const std::vector<LogValue>& values);

// The row's log line for this record.
std::string RecordLogLine(const std::uint8_t* record, const RecordRow& row, const RecordContext& ctx);

// The event record of this row, or nullptr when the row fires nothing.
std::unique_ptr<EventRecord> BuildEventRecord(const std::uint8_t* record, const RecordRow& row,
                                              const RecordContext& ctx);
// The same into `out`, using again what its vectors hold; false (out untouched) when the row fires
// nothing.
bool FillEventRecord(const std::uint8_t* record, const RecordRow& row, const RecordContext& ctx,
                     EventRecord& out);

}  // namespace telvane
