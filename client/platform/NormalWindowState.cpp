#include "client/platform/NormalWindowState.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace q5 {

namespace {

constexpr Qt::WindowStates kRefused = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

void Restore(QWidget* window) {
    if (!window->isVisible() || !(window->windowState() & kRefused)) {
        return;
    }
    window->setWindowState(window->windowState() & ~kRefused);
    window->show();
    window->raise();
    window->activateWindow();
}

class NormalStateKeeper : public QObject {
  public:
    explicit NormalStateKeeper(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) {
            // A state changed back from within its own change notice is lost on X11: after it. The
            // keeper is the window's child, so the call goes with the window.
            QTimer::singleShot(0, this, [window = static_cast<QWidget*>(watched)] { Restore(window); });
        }
        return false;
    }
};

}  // namespace

void KeepInNormalState(QWidget* window) {
    new NormalStateKeeper(window);
}

}  // namespace q5
