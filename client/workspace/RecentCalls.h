#pragma once
// The agent's last calls, built from the call events the window already sees. A call is open from
// its ring or its dial until the line goes idle; then it is one entry, newest first, at most 50.
// A number longer than the dial rules dial is no call to list (it could not be dialled again).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace q5::workspace {

struct RecentCall {
    QDateTime time;  // when it rang or was dialled
    bool outbound = false;
    QString number;   // in full, as it is dialled again; shown only masked
    int seconds = 0;  // talk time, 0 when not answered
    bool answered = false;
    QString name;  // the caller's name as their phone gave it (the SIP back-end); may be empty

    bool operator==(const RecentCall&) const = default;
};

class RecentCalls {
  public:
    static constexpr int kLimit = 50;
    static constexpr int kMaxNameLength = 64;

    void Ringing(const QString& number, const QDateTime& now, const QString& name = {});
    void Dialled(const QString& number, const QDateTime& now);
    // An answer without a ring or dial before it (the link came back mid-call) opens an inbound call.
    void Answered(const QString& number, const QDateTime& now);
    // The line is idle: the open call, if any, becomes an entry. True when one was added.
    bool Ended(const QDateTime& now);
    void Clear();

    bool isRinging() const { return open_ && !open_->outbound && !answeredAt_; }
    const QList<RecentCall>& calls() const { return calls_; }

    // The stored form: JSON, numbers, times and callers' names.
    QByteArray ToJson() const;
    // What a stored form gives back: every entry up to the first damage (a cut-short file, a stray
    // byte), less those that do not read or are out of bounds (an entry longer than 1 KiB, a
    // number longer than kMaxDialLength, a name longer than kMaxNameLength). `damaged` when anything
    // was left out.
    struct ReadBack {
        QList<RecentCall> calls;
        bool damaged = false;
    };
    static ReadBack FromJson(QByteArrayView json);
    void Load(QList<RecentCall> calls);

  private:
    void Open(bool outbound, const QString& number, const QDateTime& now, const QString& name = {});

    std::optional<RecentCall> open_;
    std::optional<QDateTime> answeredAt_;
    QList<RecentCall> calls_;
};

// The columns the list shows: time, direction, masked number, name, duration, answered or missed.
QStringList RecentCallColumns(const RecentCall& call, const std::function<QString(const QString&)>& mask);
QStringList RecentCallHeaders();

}  // namespace q5::workspace
