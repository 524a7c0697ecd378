/*
 * Looks up the main window's widgets by object name and drives them with simulated input. Lookups
 * ask Form() anew, so they follow whichever window is loaded at that moment. ClickOn and
 * PictureText work only on the widget they are given.
 */
#include "MainWindowParts.h"

#include <QFile>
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
    // Select all, then Delete, empties the box even when no digits follow.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, number);
}

void MainWindowParts::ClickOn(QWidget& w) {
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, w.rect().center());
}

QString MainWindowParts::PictureText(const q5::PictureButton& button) {
    QFile svg(QStringLiteral(":/images/%1.svg").arg(button.currentImageKey()));
    if (!svg.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(no picture %1)").arg(button.currentImageKey());
    }
    const QString text = QString::fromUtf8(svg.readAll());
    // For <text x="4">Lock</text>, '>' is at 11 and </text> at 16, so mid(12, 4) gives Lock.
    const qsizetype start = text.indexOf(u'>', text.indexOf(QStringLiteral("<text"))) + 1;
    return text.mid(start, text.indexOf(QStringLiteral("</text>")) - start);
}

}  // namespace q5::test
