#include "client/platform/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace q5 {

QString AppTitle() {
    return QStringLiteral("q5坐席客户端");
}

MsgResult QtMessageBoxes::Show(const MessageBoxRequest& r) {
    static const QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                               QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Question};
    QMessageBox box(kIcons[static_cast<int>(r.icon)], r.title.isEmpty() ? AppTitle() : r.title, r.text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (r.buttons == MsgButtons::OkCancel)
        cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(r.cancelIsDefault && cancel ? cancel : ok);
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
    shown_.push_back(copy);
    if (answers_.empty())
        return MsgResult::Ok;
    MsgResult a = answers_.front();
    answers_.pop_front();
    return a;
}

}  // namespace q5
