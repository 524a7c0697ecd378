#include "client/platform/FittingLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace q5 {

FittingLabel::FittingLabel(const QString& text, const QFont& design, double leastPointSize, QWidget* parent)
    : PlainLabel(parent), design_(design), least_(leastPointSize) {
    setFont(design);
    setText(text);
}

void FittingLabel::setText(const QString& text) {
    PlainLabel::setText(text);
    Fit();
}

void FittingLabel::resizeEvent(QResizeEvent* e) {
    PlainLabel::resizeEvent(e);
    Fit();
}

void FittingLabel::Fit() {
    // A pixel of air on either side, so that no glyph touches the box's edge.
    const QRect box = contentsRect().adjusted(margin() + 1, margin(), -margin() - 1, -margin());
    const int flags = static_cast<int>(alignment());
    QFont f = design_;
    for (double size = design_.pointSizeF(); size >= least_; size -= 0.5) {
        f.setPointSizeF(size);
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(text()) <= box.width() && fm.height() <= box.height()) {
            setWordWrap(false);
            setFont(f);
            return;
        }
        const QRect wrapped = fm.boundingRect(box, flags | Qt::TextWordWrap, text());
        if (wrapped.width() <= box.width() && wrapped.height() <= box.height()) {
            setWordWrap(true);
            setFont(f);
            return;
        }
    }
    // No size fits: the least, wrapped, shows the most of it.
    f.setPointSizeF(least_);
    setWordWrap(true);
    setFont(f);
}

}  // namespace q5
