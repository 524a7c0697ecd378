// The about box and the property page as Qt dialogs, laid out in dialog units of their 9-point
// "宋体" font like the original resources.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "control/ui/Dialogs.h"

namespace telvane {

namespace {

// Converts dialog units to pixels with the dialog's font: 4 units per average character width,
// 8 per character height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        x_ = metrics.averageCharWidth();
        y_ = metrics.height();
    }
    // Multiplies before dividing, so only the final fraction is lost: at an average width of 6,
    // X(34) is 204 / 4 = 51, while dividing first would give 8 * 6 = 48.
    int X(int dlu) const { return dlu * x_ / 4; }
    int Y(int dlu) const { return dlu * y_ / 8; }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

  private:
    int x_ = 6;
    int y_ = 12;
};

QFont DialogFont() {
    return QFont(QStringLiteral("宋体"), 9);
}

// The cast gives null both when no application exists and when it is a QCoreApplication without
// widget support; creating a widget in either case would end the process.
bool HaveApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

bool ShowAboutBox() {
    if (!HaveApplication())
        return false;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("TelvaneAboutBox"));
    dialog.setWindowTitle(QStringLiteral("About Telvane Control"));
    dialog.setFont(DialogFont());
    // Must come after setFont, since all sizes below are scaled from the font the dialog really
    // uses.
    const DialogUnits du(dialog.font());
    dialog.setFixedSize(du.X(260), du.Y(55));
    dialog.move(du.X(34), du.Y(22));

    // The labels and the button are children of the dialog, which deletes them when it goes out of
    // scope.
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(
        dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(du.X(20), du.Y(20)));
    icon->setGeometry(du.Rect(10, 10, 20, 20));

    auto* name = new QLabel(QStringLiteral("Telvane Control, Version 1.0"), &dialog);
    name->setGeometry(du.Rect(40, 10, 170, 8));
    auto* copyright =
        new QLabel(QStringLiteral("Copyright (C) 2026 ") + QStringLiteral(Q5_MAKER_NAME), &dialog);
    copyright->setGeometry(du.Rect(40, 25, 170, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(221, 7, 32, 14));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Blocks in a nested event loop until the dialog is closed. The result is dropped, as true
    // only means that the box was shown.
    dialog.exec();
    return true;
}

bool ShowPropertyPage(const char* caption) {
    if (!HaveApplication())
        return false;
    QDialog frame;
    frame.setObjectName(QStringLiteral("TelvanePropertyFrame"));
    frame.setWindowTitle(QStringLiteral("Telvane Control Properties"));
    frame.setFont(DialogFont());
    const DialogUnits du(frame.font());

    auto* tabs = new QTabWidget(&frame);
    // Created without a parent; addTab below hands it to the tab widget, and so to the frame.
    auto* page = new QWidget;
    // Only the page has a fixed size. The frame gets its own from the layout, which adds room for
    // the tab bar and buttons.
    page->setFixedSize(du.X(250), du.Y(62));
    auto* text = new QLabel(
        QStringLiteral("TODO: Place controls to manipulate properties of Telvane Control on this dialog."),
        page);
    text->setWordWrap(true);
    text->setGeometry(du.Rect(7, 25, 236, 16));
    tabs->addTab(page, QString::fromUtf8(caption));

    // OK and Cancel both just close the frame: nothing is applied, and the caller gets true either
    // way.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &frame);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);
    auto* layout = new QVBoxLayout(&frame);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    frame.exec();
    return true;
}

}  // namespace telvane
