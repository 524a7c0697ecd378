#pragma once
// How long the CTI link has been down and when the control tries again. The control retries at a
// fixed interval (pbxtype.ini reconnectms) and reports a break once, then again after every tenth
// failed attempt; between reports the count follows the clock.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace q5::workspace {

class LinkHealth {
  public:
    static constexpr int kDefaultReconnectMs = 5000;
    explicit LinkHealth(int reconnectMs = kDefaultReconnectMs);

    void Down(const QDateTime& now);      // the first break
    void Reported(const QDateTime& now);  // a later break report while down
    void Up();

    bool isDown() const { return since_.has_value(); }
    int attempts(const QDateTime& now) const;
    int secondsToNext(const QDateTime& now) const;
    // The status bar's line while down: "CTI重连：已尝试N次，M秒后再试", and its short form for a
    // narrow screen, "CTI重连：N次，M秒".
    QString StatusText(const QDateTime& now) const;
    QString ShortStatusText(const QDateTime& now) const;

  private:
    qint64 ElapsedMs(const QDateTime& now) const;

    int reconnectMs_;
    std::optional<QDateTime> since_;  // the break, moved back to match the control's reports
    int reports_ = 0;
};

// reconnectms of pbxtype.ini's [system] section (its layers, the lowest first), as the control reads
// it; the default otherwise.
int ReadReconnectMs(const QStringList& pbxTypeLayers);

}  // namespace q5::workspace
