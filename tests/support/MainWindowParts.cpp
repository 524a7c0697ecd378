#include "MainWindowParts.h"

#include <QTest>

#include "client/workspace/frmMain.h"

namespace q5::test {

const QObject& MainWindowParts::Form() const {
    const frmMain* form = frmMain::instance();
    if (!form) {
        throw std::logic_error("no main window is loaded");
    }
    return *form;
}

q5::NoticeBox& MainWindowParts::Notice(int box) const {
    return FormPart<q5::NoticeBox>(Form(), QStringLiteral("Frame%1").arg(box));
}

void MainWindowParts::TypeNumber(const QString& number) const {
    QLineEdit& box = NumberBox();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, number);
}

void MainWindowParts::ClickOn(QWidget& w) {
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, w.rect().center());
}

}  // namespace q5::test
