/*
 * Sends one Notify call over the session bus and ignores the reply, so the caller learns of no
 * failure.
 */
#include "client/platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace q5 {

void NotifyDesktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Order and types follow the Notify signature: 0u replaces no earlier notification, -1 leaves
    // the display time to the service.
    call << QStringLiteral("q5") << 0u << QStringLiteral("phone") << summary << body << QStringList()
         << QVariantMap() << -1;
    bus.asyncCall(call);
}

}  // namespace q5
