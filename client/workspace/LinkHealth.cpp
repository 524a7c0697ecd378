/*
 * Derives the retry count and the countdown of a broken CTI link from one moment, since_, and the
 * retry interval. Nothing ticks here: the caller passes the current time to each query.
 */
#include "client/workspace/LinkHealth.h"

#include "base/settings/PbxTypeFile.h"
#include "client/platform/ProgramFolder.h"

namespace q5::workspace {

// The interval is a divisor below, so zero or less is replaced by the default.
LinkHealth::LinkHealth(int reconnectMs) : reconnectMs_(reconnectMs > 0 ? reconnectMs : kDefaultReconnectMs) {}

void LinkHealth::Down(const QDateTime& now) {
    since_ = now;
    reports_ = 0;
}

void LinkHealth::Reported(const QDateTime& now) {
    if (!since_) {
        return Down(now);
    }
    // Each further report follows ten failed attempts.
    ++reports_;
    // At 5000 ms the first further report moves since_ to 50 s before now, and attempts gives
    // 50000 / 5000 = 10.
    since_ = now.addMSecs(-static_cast<qint64>(reports_) * 10 * reconnectMs_);
}

void LinkHealth::Up() {
    since_.reset();
    reports_ = 0;
}

qint64 LinkHealth::ElapsedMs(const QDateTime& now) const {
    return since_ ? qMax<qint64>(0, since_->msecsTo(now)) : 0;
}

int LinkHealth::attempts(const QDateTime& now) const {
    return isDown() ? static_cast<int>(ElapsedMs(now) / reconnectMs_) : 0;
}

int LinkHealth::secondsToNext(const QDateTime& now) const {
    if (!isDown()) {
        return 0;
    }
    // After 12300 ms at 5000, 2700 ms are left, rounded up to 3 s; while down the result is at
    // least 1.
    const qint64 left = reconnectMs_ - ElapsedMs(now) % reconnectMs_;
    return static_cast<int>((left + 999) / 1000);
}

QString LinkHealth::StatusText(const QDateTime& now) const {
    if (!isDown()) {
        return {};
    }
    return QStringLiteral("CTI重连：已尝试%1次，%2秒后再试").arg(attempts(now)).arg(secondsToNext(now));
}

QString LinkHealth::ShortStatusText(const QDateTime& now) const {
    if (!isDown()) {
        return {};
    }
    return QStringLiteral("CTI重连：%1次，%2秒").arg(attempts(now)).arg(secondsToNext(now));
}

int ReadReconnectMs(const QStringList& pbxTypeLayers) {
    return q5::base::ReadSystemSettings(LocalPaths(pbxTypeLayers))
        .reconnectMs.value_or(LinkHealth::kDefaultReconnectMs);
}

}  // namespace q5::workspace
