#include "client/session/WorkstationCover.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace q5 {

namespace {

const QColor kCoverColour(0x2f, 0x3b, 0x4c);

// An opaque panel over the whole of its window, above every other child of it, at any size.
class CoverPanel : public QWidget {
  public:
    explicit CoverPanel(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("LockCover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kCoverColour); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parent()) {
            if (e->type() == QEvent::Resize) {
                setGeometry(parentWidget()->rect());
            } else if (e->type() == QEvent::ChildAdded) {
                raise();  // a child made meanwhile would lie on top
            }
        }
        return false;
    }
};

bool IsWorkstationWindow(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

}  // namespace

WorkstationCover::WorkstationCover(const QWidget* lockScreen) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == lockScreen || !IsWorkstationWindow(w)) {
            continue;
        }
        Covered c{new CoverPanel(w), w->focusWidget(), {}};
        for (QWidget* part : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!part->isWindow() && part != c.panel && part->isEnabled()) {
                part->setEnabled(false);
                c.disabled.emplace_back(part);
            }
        }
        covered_.push_back(std::move(c));
    }
}

WorkstationCover::~WorkstationCover() {
    for (const Covered& c : covered_) {
        delete c.panel.data();  // a window closed meanwhile took its panel with it
        for (const QPointer<QWidget>& part : c.disabled) {
            if (part) {
                part->setEnabled(true);
            }
        }
        if (c.focus) {
            c.focus->setFocus();  // takes effect when its window is active again
        }
    }
}

}  // namespace q5
