// The about box and the property page, shown through the control's dispatch interface and the
// Properties verb, with an offscreen Qt application as the host's toolkit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Reads the modal dialog once it is up, then closes it with its OK button.
struct DialogSnapshot {
    QString title;
    QStringList labels;
    QStringList tabs;
    bool closed = false;
};

void CloseWhenShown(DialogSnapshot* snapshot) {
    QTimer::singleShot(50, [snapshot] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            CloseWhenShown(snapshot);
            return;
        }
        snapshot->title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            snapshot->labels << label->text();
        for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i)
                snapshot->tabs << tabs->tabText(i);
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                button->click();
                snapshot->closed = true;
                return;
            }
        }
    });
}

TEST(ControlDialogs, AboutBoxAndPropertyPage) {
    int argc = 1;
    char name[] = "ControlDialogs";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ControlHost host;

    DialogSnapshot about;
    CloseWhenShown(&about);
    host.Call("AboutBox");
    EXPECT_TRUE(about.closed);
    EXPECT_EQ(about.title, "About Telvane Control");
    EXPECT_TRUE(about.labels.contains("Telvane Control, Version 1.0"));
    EXPECT_TRUE(about.labels.filter("Copyright (C) 2026 ").size() == 1)
        << about.labels.join("|").toStdString();

    DialogSnapshot page;
    CloseWhenShown(&page);
    com::ComPtr<com::IOleObject> ole;
    ASSERT_EQ(com::QueryInterface(host.control(), &ole), com::S_OK);
    EXPECT_EQ(ole->DoVerb(com::OLEIVERB_PROPERTIES), com::S_OK);
    EXPECT_TRUE(page.closed);
    EXPECT_EQ(page.tabs, QStringList{"General"});
    EXPECT_TRUE(page.labels.contains(
        "TODO: Place controls to manipulate properties of Telvane Control on this dialog."));
}

// Without a running toolkit the box cannot show; the call still succeeds and says why in the log.
TEST(ControlDialogs, WithoutAnApplicationTheAboutBoxIsLogged) {
    ControlHost host;
    host.Call("AboutBox");
    EXPECT_NE(host.folder().ControlLog().find("AboutBox: no UI toolkit is present."), std::string::npos);
}

}  // namespace
}  // namespace telvane::test
