#include "client/platform/DesktopTray.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <functional>
#include <memory>

namespace q5 {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t* X11() {
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const QByteArray& name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()),
                              nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The XEmbed tray of the first screen, by the selection name the freedesktop tray protocol gives it.
bool XEmbedTrayPresent(xcb_connection_t* c) {
    const xcb_atom_t selection = Atom(c, QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// A tray announces itself with a MANAGER message to the root window; hearing it needs the root's
// structure events, which are asked for on top of what Qt already listens to there.
class TrayAnnouncements : public QAbstractNativeEventFilter {
  public:
    TrayAnnouncements(xcb_connection_t* c, std::function<void()> announced)
        : manager_(Atom(c, QByteArrayLiteral("MANAGER"))), announced_(std::move(announced)) {
        const xcb_window_t root = Root(c);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr), &free);
        const uint32_t mask =
            (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t*>(event)->type == manager_) {
            announced_();
        }
        return false;
    }

  private:
    xcb_atom_t manager_;
    std::function<void()> announced_;
};

}  // namespace

DesktopTray::DesktopTray(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        watcher_ =
            new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
                &DesktopTray::LookForStatusNotifierHost);
        bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(LookForStatusNotifierHost()));
        LookForStatusNotifierHost();
    } else {
        LookForXEmbedTray();
    }
}

DesktopTray::~DesktopTray() {
    StopWatchingXEmbed();
}

void DesktopTray::StopWatchingXEmbed() {
    if (xembedWatch_) {
        qApp->removeNativeEventFilter(xembedWatch_.get());
        xembedWatch_.reset();
    }
}

void DesktopTray::setIcon(const QIcon& icon) {
    image_ = icon;
    if (icon_) {
        icon_->setIcon(icon);
    }
}

void DesktopTray::setToolTip(const QString& text) {
    toolTip_ = text;
    if (icon_) {
        icon_->setToolTip(text);
    }
}

void DesktopTray::LookForStatusNotifierHost() {
    if (icon_) {
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* asked = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> hosted = *w;
        if (!hosted.isError() && hosted.value().variant().toBool()) {
            Show();
        } else {
            LookForXEmbedTray();
        }
    });
}

void DesktopTray::LookForXEmbedTray() {
    xcb_connection_t* x = X11();
    if (icon_ || !x) {
        return;  // no X screen (Wayland): only a StatusNotifier host can show the icon
    }
    if (XEmbedTrayPresent(x)) {
        Show();
        return;
    }
    if (!xembedWatch_) {
        xembedWatch_ = std::make_unique<TrayAnnouncements>(x, [this] {
            // Looked at once the event has been handled, outside Qt's event dispatch.
            QMetaObject::invokeMethod(this, &DesktopTray::LookForXEmbedTray, Qt::QueuedConnection);
        });
        qApp->installNativeEventFilter(xembedWatch_.get());
    }
}

void DesktopTray::Show() {
    if (icon_) {
        return;
    }
    StopWatchingXEmbed();
    icon_ = new QSystemTrayIcon(image_, this);
    icon_->setToolTip(toolTip_);
    connect(icon_, &QSystemTrayIcon::activated, this, &DesktopTray::activated);
    icon_->show();
}

}  // namespace q5
