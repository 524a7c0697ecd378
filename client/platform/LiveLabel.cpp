/*
 * Lets assistive technology read a label through a read-only text interface and hear of its text
 * changes on request. The first label built registers a factory with QAccessible; when Qt needs an
 * interface for such a widget, the factory makes one that asks the label for its text on each call
 * and so keeps no copy. setLiveText changes the label before it sends the event, so a reader that
 * answers the event by asking finds the new text.
 */
#include "client/platform/LiveLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QStyle>

namespace q5 {

namespace {

// The label read as plain text: no caret, no selection, nothing to change.
class LiveLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit LiveLabelAccessible(LiveLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    // An accessible name set on the label wins; without one the current text is the name.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && label()->accessibleName().isEmpty()) {
            return label()->text();
        }
        return QAccessibleWidget::text(t);
    }

    // The base class does not know of the text interface, so without this cast Qt would find none.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // end is exclusive: of "12:30", text(0, 2) gives "12".
    QString text(int start, int end) const override { return label()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(label()->text().size()); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // The left edge is the width of all text before the character; an offset outside the text
    // gives an empty rectangle.
    QRect characterRect(int offset) const override {
        const QString shown = label()->text();
        if (offset < 0 || offset >= shown.size()) {
            return {};
        }
        const QFontMetrics fm = label()->fontMetrics();
        const QRect line = TextLine();
        const QRect local(line.left() + fm.horizontalAdvance(shown.left(offset)), line.top(),
                          fm.horizontalAdvance(shown.at(offset)), line.height());
        return QRect(label()->mapToGlobal(local.topLeft()), local.size());
    }

    // The reverse of characterRect: the first character whose right edge lies beyond the point is
    // the hit. With right edges 8, 16 and 24 from the line's start, a point at 10 gives 1.
    int offsetAtPoint(const QPoint& global) const override {
        const QPoint at = label()->mapFromGlobal(global);
        const QString shown = label()->text();
        const QFontMetrics fm = label()->fontMetrics();
        const QRect line = TextLine();
        if (!line.contains(at)) {
            return -1;
        }
        for (int i = 0; i < shown.size(); ++i) {
            if (at.x() < line.left() + fm.horizontalAdvance(shown.left(i + 1))) {
                return i;
            }
        }
        return -1;
    }

  private:
    const QLabel* label() const { return static_cast<const QLabel*>(widget()); }

    // Where the one line of text lies in the label, as its alignment puts it.
    QRect TextLine() const {
        const QLabel* l = label();
        const QFontMetrics fm = l->fontMetrics();
        const QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QSize size(fm.horizontalAdvance(l->text()), fm.height());
        return QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, box);
    }
};

// Null for any other class name leaves the object to Qt's other factories.
QAccessibleInterface* LiveLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(LiveLabel::staticMetaObject.className())) {
        return new LiveLabelAccessible(static_cast<LiveLabel*>(object));
    }
    return nullptr;
}

}  // namespace

LiveLabel::LiveLabel(QWidget* parent) : PlainLabel(parent) {
    static const bool installed = (QAccessible::installFactory(LiveLabelFactory), true);
    (void)installed;
}

void LiveLabel::setLiveText(const QString& text, bool announce) {
    const QString before = this->text();
    setText(text);  // the name follows (a label without a name of its own tells of that itself)
    // An unchanged text sends no event even with announce; a changed one is reported as replaced
    // whole, from position 0.
    if (announce && before != text) {
        QAccessibleTextUpdateEvent changed(this, 0, before, text);
        QAccessible::updateAccessibility(&changed);
    }
}

}  // namespace q5
