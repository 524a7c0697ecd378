#include "client/platform/HeldInputs.h"

#include <QApplication>

namespace q5 {

HeldInputs::HeldInputs(std::initializer_list<QWidget*> inputs) : focus_(QApplication::focusWidget()) {
    for (QWidget* w : inputs) {
        if (w && w->isEnabled()) {
            held_.emplace_back(w);
            w->setEnabled(false);
        }
    }
}

HeldInputs::~HeldInputs() {
    for (const QPointer<QWidget>& w : held_)
        if (w)
            w->setEnabled(true);
    // Disabling moved the focus on; the agent goes on typing where they were.
    if (focus_ && focus_->isEnabled() && focus_->isVisible())
        focus_->setFocus();
}

}  // namespace q5
