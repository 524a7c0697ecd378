#pragma once
// Texts from outside (the CRM's answers, what pages put in their addresses, caller data) are shown
// as they are, never as markup: a label left to guess would load "<img src=...>" from the disk,
// grow with "<h1>" and make "<a href>" a link. Every label of the client that shows text is a
// PlainLabel; a tooltip that carries such a text goes through SetPlainToolTip or PlainToolTip.

#include <QLabel>
#include <QString>

namespace q5 {

class PlainLabel : public QLabel {
    Q_OBJECT
  public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);
};

// Qt shows a tooltip as rich text when it looks like markup; such a text is escaped so that it
// reads exactly as given. Any other text stays as it is.
QString PlainToolTip(const QString& text);
// The widget's tooltip, and the same text as its accessible description (which would otherwise be
// the escaped tooltip), so that a screen reader reads what the eye does.
void SetPlainToolTip(QWidget* widget, const QString& text);

}  // namespace q5
