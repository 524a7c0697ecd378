/*
 * Builds the call history from ring, dial, answer and idle events. Open holds one call in open_,
 * Answered stamps answeredAt_ once, and Ended folds the two into an entry at the front of calls_.
 * The list is trimmed from the back, so it has to stay newest first. ToJson and FromJson carry the
 * finished entries to and from storage; a call still open is not stored.
 */
#include "client/workspace/RecentCalls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "client/session/SubMain.h"

namespace q5::workspace {

// A repeated event for the number already open changes nothing, so the first event's time and
// direction stand.
void RecentCalls::Open(bool outbound, const QString& number, const QDateTime& now) {
    // A new call while one is open (a second ring during a call) closes the first one first.
    if (open_ && open_->number != number) {
        Ended(now);
    }
    if (!open_) {
        open_ = RecentCall{now, outbound, number, 0, false};
        answeredAt_.reset();
    }
}

void RecentCalls::Ringing(const QString& number, const QDateTime& now) {
    Open(false, number, now);
}

void RecentCalls::Dialled(const QString& number, const QDateTime& now) {
    Open(true, number, now);
}

void RecentCalls::Answered(const QString& number, const QDateTime& now) {
    if (!open_) {
        Open(false, number, now);
    }
    // The first answer counts: a repeated connect report must not restart the talk time. The
    // number is not compared with the open call's.
    if (!answeredAt_) {
        answeredAt_ = now;
    }
}

bool RecentCalls::Ended(const QDateTime& now) {
    if (!open_) {
        return false;
    }
    RecentCall call = *open_;
    call.answered = answeredAt_.has_value();
    // Talk time runs from the answer, not the ring: a ring at 10:00:00, an answer at 10:00:08 and
    // an end at 10:01:08 give 60. A clock set back during the call gives 0, since FromJson drops
    // entries with negative seconds.
    call.seconds = call.answered ? static_cast<int>(qMax<qint64>(0, answeredAt_->secsTo(now))) : 0;
    open_.reset();
    answeredAt_.reset();
    calls_.prepend(call);
    while (calls_.size() > kLimit) {
        calls_.removeLast();
    }
    return true;
}

void RecentCalls::Clear() {
    calls_.clear();
    open_.reset();
    answeredAt_.reset();
}

// Replaces the finished entries but leaves an open call as it is. A longer list loses its tail,
// which are the oldest entries when it comes from ToJson.
void RecentCalls::Load(QList<RecentCall> calls) {
    calls_ = std::move(calls);
    while (calls_.size() > kLimit) {
        calls_.removeLast();
    }
}

QByteArray RecentCalls::ToJson() const {
    QJsonArray list;
    for (const RecentCall& c : calls_) {
        list.append(QJsonObject{{"time", c.time.toString(Qt::ISODate)},
                                {"direction", c.outbound ? "out" : "in"},
                                {"number", c.number},
                                {"seconds", c.seconds},
                                {"answered", c.answered}});
    }
    return QJsonDocument(QJsonObject{{"calls", list}}).toJson(QJsonDocument::Indented);
}

QList<RecentCall> RecentCalls::FromJson(const QByteArray& json) {
    QList<RecentCall> out;
    // Qt returns empty values for unparsable JSON, a missing key or a wrong type, so a bad file
    // gives an empty array here without an error path.
    const QJsonArray list = QJsonDocument::fromJson(json).object().value("calls").toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        RecentCall c{QDateTime::fromString(o.value("time").toString(), Qt::ISODate),
                     o.value("direction").toString() == QLatin1String("out"), o.value("number").toString(),
                     o.value("seconds").toInt(), o.value("answered").toBool()};
        // The time and a number are required. Missing seconds or answered read as 0 and false, and
        // any direction other than "out" reads as inbound.
        if (c.time.isValid() && !c.number.isEmpty() && c.seconds >= 0) {
            out.append(c);
        }
    }
    return out;
}

QStringList RecentCallHeaders() {
    return {QStringLiteral("时间"), QStringLiteral("方向"), QStringLiteral("号码"), QStringLiteral("时长"),
            QStringLiteral("结果")};
}

QStringList RecentCallColumns(const RecentCall& call, const std::function<QString(const QString&)>& mask) {
    return {call.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            call.outbound ? QStringLiteral("呼出") : QStringLiteral("呼入"), mask(call.number),
            FormatDuration(call.seconds),
            call.answered ? QStringLiteral("已接通")
                          : (call.outbound ? QStringLiteral("未接通") : QStringLiteral("未接"))};
}

}  // namespace q5::workspace
