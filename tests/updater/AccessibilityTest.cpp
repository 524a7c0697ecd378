#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include "FileServer.h"
#include "UpdaterTestSupport.h"
#include "updater/Form1.h"

namespace upgrade::test {
namespace {

class UpdaterAccessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        // Switched on by hand, as the tests have no assistive tool attached that would do it.
        QAccessible::setActive(true);
        writeFile(dir_.filePath("q5"), nativeProgram(2000, 'o'));
        writeFile(dir_.filePath("config.ini"), configIni("127.0.0.1", QString::number(server_.port())));
        Form1Setup setup;
        setup.programFolder = dir_.path() + "/";
        // The form gets plain pointers to these recorders, so they must outlive it.
        setup.ender = &ender_;
        setup.starter = &starter_;
        form_ = std::make_unique<Form1>(setup);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // The window's accessible child with this name, as an assistive tool would look it up.
    QAccessibleInterface* child(const QString& name) {
        // Looks at direct children and returns the first match, or null when no name fits.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
        for (int i = 0; i < window->childCount(); ++i)
            if (window->child(i)->text(QAccessible::Name) == name)
                return window->child(i);
        return nullptr;
    }

    // Members are destroyed in reverse order, so the form goes first, while the folder, server and
    // recorders it uses still exist.
    QTemporaryDir dir_;
    FileServer server_;
    RecordingEnder ender_;
    RecordingStarter starter_;
    std::unique_ptr<Form1> form_;
};

TEST_F(UpdaterAccessibility, ControlsAreFoundByNameWithTheirRoles) {
    struct Case {
        QString name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"开始升级", QAccessible::Button},
        {"取消", QAccessible::Button},
        {"升级进度", QAccessible::ProgressBar},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* control = child(c.name);
        ASSERT_NE(control, nullptr) << c.name.toStdString();
        EXPECT_EQ(control->role(), c.role);
        EXPECT_FALSE(control->state().disabled);
    }
    EXPECT_TRUE(form_->Timer1->isActive());
    EXPECT_EQ(form_->Timer1->interval(), 500);
    // The progress text has no name of its own: assistive technology reads what it shows.
    EXPECT_TRUE(form_->Label1->accessibleName().isEmpty());
    // The label is not set here: Timer1 refreshes it from these counters every 500 ms, hence the
    // wait. 3072 and 9216 bytes divided by 1024 show as 3K/9K.
    form_->doneBytes = 3 * 1024;
    form_->totalBytes = 9 * 1024;
    ASSERT_TRUE(runUntil([&] { return form_->Label1->text() == "3K/9K"; }, std::chrono::seconds(5)));
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form_->Label1);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name), "3K/9K");
}

TEST_F(UpdaterAccessibility, TabMovesFromStartToCancelAndKeysPressTheFocusedButton) {
    form_->activateWindow();
    form_->cmdGET->setFocus();
    EXPECT_TRUE(form_->cmdGET->hasFocus());
    QTest::keyClick(form_.get(), Qt::Key_Tab);
    EXPECT_TRUE(form_->Command1->hasFocus());
    QTest::keyClick(form_.get(), Qt::Key_Backtab);
    EXPECT_TRUE(form_->cmdGET->hasFocus());

    // The server stops after 1024 of 8192 bytes, so the update is still running when it is
    // checked. Releasing it afterwards lets the transfer go on.
    server_.serve("/upgrade/q5", {.body = nativeProgram(8192, 'n'), .holdAfter = 1024});
    QTest::keyClick(form_->cmdGET, Qt::Key_Return);
    EXPECT_TRUE(form_->programUpdate().running());
    server_.release();
}

TEST_F(UpdaterAccessibility, PressActionOfTheCancelButtonClosesTheWindow) {
    QAccessibleInterface* cancel = child("取消");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(cancel->actionInterface(), nullptr);
    cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(runUntil([&] { return !form_->isVisible(); }));
    // Cancelling must close the window without starting a client.
    EXPECT_TRUE(starter_.starts.isEmpty());
}

}  // namespace
}  // namespace upgrade::test
