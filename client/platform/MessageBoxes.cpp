/*
 * Shows message boxes through Qt, or records them and answers from a queue without showing any.
 * Both ways fill in the application title when a request has none, so a recorded box carries the
 * title a shown one would. The Qt way sets the text, moves a long one into a scroll area, adds the
 * buttons and then blocks in exec until the box is closed.
 */
#include "client/platform/MessageBoxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

namespace q5 {

QString AppTitle() {
    return QStringLiteral("q5坐席客户端");
}

namespace {

// A text taller than a good part of the screen scrolls inside the box, so that its buttons
// stay on screen.
void ScrollLongText(QMessageBox& box) {
    // Qt's own inner label and grid, found by name and type; if either is missing, the box keeps
    // Qt's layout.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QScreen* screen = box.screen();
    if (!label || !grid || !screen) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const int maxHeight = room.height() / 2;
    const int maxWidth = room.width() / 2;
    label->setWordWrap(true);
    // On a work area of 1920 x 1040 the limits are 960 wide and 520 high.
    if (label->heightForWidth(maxWidth) <= maxHeight && label->sizeHint().width() <= maxWidth) {
        return;
    }
    const int index = grid->indexOf(label);
    if (index < 0) {
        return;
    }
    // The label's cell is read before the label leaves the grid, so the scroll area can take the
    // same place and span.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    label->setMinimumWidth(maxWidth - 40);
    scroll->setWidget(label);
    scroll->setFixedSize(maxWidth, maxHeight);
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
}

}  // namespace

MsgResult QtMessageBoxes::Show(const MessageBoxRequest& r) {
    // Indexed by MsgIcon's value, so the order must match that enum.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                               QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Question};
    QMessageBox box(kIcons[static_cast<int>(r.icon)], r.title.isEmpty() ? AppTitle() : r.title, QString(),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // Texts are the client's own or a server's answer: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    ScrollLongText(box);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (r.buttons == MsgButtons::OkCancel)
        cancel = box.addButton(QMessageBox::Cancel);
    // cancelIsDefault has no effect on a box without a Cancel button.
    box.setDefaultButton(r.cancelIsDefault && cancel ? cancel : ok);
    // Esc and closing the box then answer Cancel.
    if (cancel)
        box.setEscapeButton(cancel);
    if (r.systemModal)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == ok ? MsgResult::Ok : MsgResult::Cancel;
}

MsgResult ScriptedMessageBoxes::Show(const MessageBoxRequest& r) {
    MessageBoxRequest copy = r;
    if (copy.title.isEmpty())
        copy.title = AppTitle();
    // Recorded after the title is filled in, whether or not an answer is queued.
    shown_.push_back(copy);
    if (answers_.empty())
        return MsgResult::Ok;
    MsgResult a = answers_.front();
    answers_.pop_front();
    return a;
}

}  // namespace q5
