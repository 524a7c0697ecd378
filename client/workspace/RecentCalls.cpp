/*
 * Builds the list of recent calls from the softphone's events and converts it to and from its
 * stored JSON. At most one call is open at a time: ringing, dialling or an answer opens it, an
 * answer notes when talking began, and Ended moves it into the list, newest first and cut at
 * kLimit. Reading goes entry by entry through StoredForm, so a bad entry or a cut text costs
 * little and is reported as damaged.
 */
#include "client/workspace/RecentCalls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "client/session/SubMain.h"
#include "client/workspace/WorkspaceRules.h"

namespace q5::workspace {

namespace {

// An entry as ToJson writes it takes about 130 bytes; anything much longer is none of ours.
constexpr qsizetype kEntryBytes = 1024;

// Walks the stored form {"calls":[{...},{...}]} entry by entry without reading the entries
// themselves, so that a cut or a stray byte costs only what follows it, and an endless text in
// an entry is stepped over instead of parsed.
class StoredForm {
  public:
    explicit StoredForm(QByteArrayView text) : text_(text) {}

    // Skips white space, then takes `token` if it comes next.
    bool Take(QByteArrayView token) {
        while (at_ < text_.size() && QByteArrayView(" \t\r\n").contains(text_[at_])) {
            ++at_;
        }
        // On a mismatch at_ stays at the next byte that is not white space, so the caller can try
        // another token, as FromJson does with a bracket and then a comma.
        if (!text_.sliced(at_).startsWith(token)) {
            return false;
        }
        at_ += token.size();
        return true;
    }
    bool AtEnd() {
        // The empty token matches anywhere, so this only steps over trailing white space.
        Take("");
        return at_ == text_.size();
    }
    // The next object, braces and strings and all; nullopt when the text ends (or a bracket does
    // not match) before it does.
    std::optional<QByteArrayView> Object() {
        if (!Take("{")) {
            return std::nullopt;
        }
        const qsizetype start = at_ - 1;
        int depth = 1;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            // Strings are skipped whole, so a brace inside a name does not change the depth.
            if (c == '"' && !SkipRestOfString()) {
                return std::nullopt;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                // Both kinds of bracket share one depth, so a mismatch further in passes here and
                // is left to the JSON parser; only the outermost has to be a brace.
                return c == '}' ? std::optional(text_.sliced(start, at_ - start)) : std::nullopt;
            }
        }
        return std::nullopt;
    }

  private:
    bool SkipRestOfString() {
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '\\') {
                // Steps over the escaped byte, so that an escaped quote does not end the string.
                // If the backslash is the last byte, at_ ends one past the text; Object then gives
                // nullopt, and no Take may follow.
                ++at_;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
};

std::optional<RecentCall> EntryFrom(QByteArrayView entry) {
    if (entry.size() > kEntryBytes) {
        return std::nullopt;
    }
    // Text that does not parse gives an empty object, which fails below for want of a time. Only
    // time and number are required: a missing direction reads as inbound, missing seconds as 0, a
    // missing name as empty.
    const QJsonObject o = QJsonDocument::fromJson(entry.toByteArray()).object();
    RecentCall c{QDateTime::fromString(o.value("time").toString(), Qt::ISODate),
                 o.value("direction").toString() == QLatin1String("out"),
                 o.value("number").toString(),
                 o.value("seconds").toInt(),
                 o.value("answered").toBool(),
                 o.value("name").toString()};
    if (!c.time.isValid() || c.number.isEmpty() || c.number.size() > kMaxDialLength || c.seconds < 0 ||
        c.name.size() > RecentCalls::kMaxNameLength) {
        return std::nullopt;
    }
    return c;
}

}  // namespace

// An event for the number already open changes nothing, so the first time and direction stand. If
// A rings twice and then B rings, A goes into the list once, as unanswered, and B becomes the open
// call.
void RecentCalls::Open(bool outbound, const QString& number, const QDateTime& now, const QString& name) {
    if (number.size() > kMaxDialLength) {
        return;
    }
    // A new call while one is open (a second ring during a call) closes the first one first.
    if (open_ && open_->number != number) {
        Ended(now);
    }
    if (!open_) {
        // The name is cut to the length EntryFrom accepts; a longer one would make the entry
        // unreadable later.
        open_ = RecentCall{now, outbound, number, 0, false, name.left(kMaxNameLength)};
        answeredAt_.reset();
    }
}

void RecentCalls::Ringing(const QString& number, const QDateTime& now, const QString& name) {
    Open(false, number, now, name);
}

void RecentCalls::Dialled(const QString& number, const QDateTime& now) {
    Open(true, number, now);
}

// With no call open, an answer opens an inbound one; an overlong number opens nothing, hence the
// second test of open_. While a call is open its number is not compared, and a second answer keeps
// the first time.
void RecentCalls::Answered(const QString& number, const QDateTime& now) {
    if (!open_) {
        Open(false, number, now);
    }
    if (open_ && !answeredAt_) {
        answeredAt_ = now;
    }
}

// False means that no call was open and the list is unchanged. Answered at 10:00:10 and ended at
// 10:01:15 gives 65 seconds; an unanswered call gets 0, as does one during which the clock was set
// back past the answer.
bool RecentCalls::Ended(const QDateTime& now) {
    if (!open_) {
        return false;
    }
    RecentCall call = *open_;
    call.answered = answeredAt_.has_value();
    call.seconds = call.answered ? static_cast<int>(qMax<qint64>(0, answeredAt_->secsTo(now))) : 0;
    open_.reset();
    answeredAt_.reset();
    calls_.prepend(call);
    while (calls_.size() > kLimit) {
        calls_.removeLast();
    }
    return true;
}

// The open call is dropped too, so its end adds nothing to the cleared list.
void RecentCalls::Clear() {
    calls_.clear();
    open_.reset();
    answeredAt_.reset();
}

// The calls must come newest first, because the cut takes them from the end. A call that is open
// stays open.
void RecentCalls::Load(QList<RecentCall> calls) {
    calls_ = std::move(calls);
    while (calls_.size() > kLimit) {
        calls_.removeLast();
    }
}

// FromJson expects exactly this outer form; another key beside calls would make it report damage.
QByteArray RecentCalls::ToJson() const {
    QJsonArray list;
    for (const RecentCall& c : calls_) {
        QJsonObject entry{{"time", c.time.toString(Qt::ISODate)},
                          {"direction", c.outbound ? "out" : "in"},
                          {"number", c.number},
                          {"seconds", c.seconds},
                          {"answered", c.answered}};
        if (!c.name.isEmpty()) {
            entry.insert("name", c.name);
        }
        list.append(entry);
    }
    return QJsonDocument(QJsonObject{{"calls", list}}).toJson(QJsonDocument::Indented);
}

RecentCalls::ReadBack RecentCalls::FromJson(QByteArrayView json) {
    ReadBack out;
    StoredForm form(json);
    if (!(form.Take("{") && form.Take("\"calls\"") && form.Take(":") && form.Take("["))) {
        out.damaged = true;
        return out;
    }
    bool whole = form.Take("]");
    while (!whole) {
        const std::optional<QByteArrayView> entry = form.Object();
        if (!entry) {
            break;
        }
        // A refused entry costs only itself: of three entries with a bad second one, two are
        // returned and damaged is set.
        if (const std::optional<RecentCall> call = EntryFrom(*entry)) {
            out.calls.append(*call);
        } else {
            out.damaged = true;
        }
        whole = form.Take("]");
        if (!whole && !form.Take(",")) {
            break;
        }
    }
    // whole is tested first because after an early break the form must not be read any further.
    // Text after the closing brace counts as damage too, but the calls already read are kept.
    if (!whole || !form.Take("}") || !form.AtEnd()) {
        out.damaged = true;
    }
    return out;
}

QStringList RecentCallHeaders() {
    return {QStringLiteral("时间"), QStringLiteral("方向"), QStringLiteral("号码"),
            QStringLiteral("姓名"), QStringLiteral("时长"), QStringLiteral("结果")};
}

// The columns must keep the order of RecentCallHeaders. mask is called without a check and must
// hold a function; it is applied to the number only, not to the name.
QStringList RecentCallColumns(const RecentCall& call, const std::function<QString(const QString&)>& mask) {
    return {call.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            call.outbound ? QStringLiteral("呼出") : QStringLiteral("呼入"),
            mask(call.number),
            call.name,
            FormatDuration(call.seconds),
            call.answered ? QStringLiteral("已接通")
                          : (call.outbound ? QStringLiteral("未接通") : QStringLiteral("未接"))};
}

}  // namespace q5::workspace
