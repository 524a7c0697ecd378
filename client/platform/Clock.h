#pragma once
// Local clock and calendar, injectable for tests.

#include <QDateTime>

namespace q5 {

class IClock {
  public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock : public IClock {
  public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until a test moves it.
class ManualClock : public IClock {
  public:
    explicit ManualClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime Now() const override { return now_; }
    void Set(const QDateTime& t) { now_ = t; }
    void Advance(qint64 seconds) { now_ = now_.addSecs(seconds); }

  private:
    QDateTime now_;
};

}  // namespace q5
