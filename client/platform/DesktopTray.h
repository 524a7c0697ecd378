#pragma once
// The tray icon, from whenever the desktop has a tray to show it in. Qt decides once a process,
// when its first tray icon is made, whether the desktop has a StatusNotifier host; an icon made
// before one is there never reaches it, and one made with no tray at all never shows. So the icon
// is made only once a tray is there: a StatusNotifierWatcher with a host registered on the session
// bus, or an XEmbed tray on the X screen, whichever comes first, however long after the start.

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QAbstractNativeEventFilter;
class QDBusServiceWatcher;

namespace q5 {

class DesktopTray : public QObject {
    Q_OBJECT
  public:
    explicit DesktopTray(QObject* parent = nullptr);
    ~DesktopTray() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    QString toolTip() const { return toolTip_; }
    // The shown icon; nullptr while the desktop has no tray.
    QSystemTrayIcon* shown() const { return icon_; }

  signals:
    void activated(QSystemTrayIcon::ActivationReason reason);

  private slots:
    void LookForStatusNotifierHost();
    void LookForXEmbedTray();

  private:
    void Show();
    void StopWatchingXEmbed();

    QIcon image_;
    QString toolTip_;
    QSystemTrayIcon* icon_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> xembedWatch_;  // while waiting for an XEmbed tray
};

}  // namespace q5
