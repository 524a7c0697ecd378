#include "client/platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace q5 {

namespace {

QDBusMessage NotificationCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

}  // namespace

void NotifyDesktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The body carries outside text (a caller's number). A service that reads markup in bodies gets
    // it escaped; one that does not shows the text as it is.
    auto* asked =
        new QDBusPendingCallWatcher(bus.asyncCall(NotificationCall(QStringLiteral("GetCapabilities"))));
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, [summary, body](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *w;
        const bool readsMarkup =
            capabilities.isError() || capabilities.value().contains(QStringLiteral("body-markup"));
        QDBusMessage call = NotificationCall(QStringLiteral("Notify"));
        call << QStringLiteral("q5") << 0u << QStringLiteral("phone") << summary
             << (readsMarkup ? body.toHtmlEscaped() : body) << QStringList() << QVariantMap() << -1;
        QDBusConnection::sessionBus().asyncCall(call);
    });
}

}  // namespace q5
