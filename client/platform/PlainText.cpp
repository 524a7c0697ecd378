#include "client/platform/PlainText.h"

#include <QTextDocument>

namespace q5 {

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString PlainToolTip(const QString& text) {
    // Blanks and line breaks keep their places, as in a plain tooltip.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void SetPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(PlainToolTip(text));
    widget->setAccessibleDescription(text);
}

}  // namespace q5
