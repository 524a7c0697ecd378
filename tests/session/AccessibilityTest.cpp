/*
 * Drives the login, password, lock, setup and about dialogs through QAccessible, the way a screen
 * reader would. A form's accessible tree is flattened into a list, a control is looked up in it by
 * role and exact name, and the result is inspected or pressed. Names are compared with their inner
 * spaces, so a changed caption breaks the lookup. The fixture switches accessibility on and starts
 * the CRM before a test opens a dialog, because the login test sends a real request to it.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <functional>

#include "SessionFixture.h"
#include "client/session/Session.h"
#include "client/session/frmAbout.h"
#include "client/session/frmChkPasswd.h"
#include "client/session/frmSetup.h"
#include "client/session/frmnewPasswd.h"
#include "client/workspace/frmMain.h"

using namespace q5;
using namespace q5test;

namespace {
// Every accessible object below `root`, depth first.
void Collect(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // An index below childCount() can still yield null, so such a gap is skipped instead of
        // followed.
        if (!child)
            continue;
        // A parent goes in ahead of its children, so Find meets an outer control before the ones
        // nested in it.
        out.push_back(child);
        Collect(child, out);
    }
}

std::vector<QAccessibleInterface*> All(QWidget* form) {
    std::vector<QAccessibleInterface*> out;
    // The walk starts below the form, so the form itself is not in the list and its title cannot
    // match a lookup.
    Collect(QAccessible::queryAccessibleInterface(form), out);
    return out;
}

// A drop-down list on Linux reads its current item as its name and its label through the
// "labelled by" relation (as Qt does for AT-SPI); every other control reads its name.
bool NamedBy(QAccessibleInterface* i, const QString& name) {
    if (i->role() != QAccessible::ComboBox)
        return i->text(QAccessible::Name) == name;
    // The Label filter yields the objects that label this one. A combo showing "http" beside the
    // caption "协    议:" therefore matches the caption and not "http"; a combo without a label
    // matches nothing.
    for (const auto& [other, relation] : i->relations(QAccessible::Label))
        if (other->text(QAccessible::Name) == name)
            return true;
    return false;
}

// The role is needed as well as the name, because a caption and the edit field it labels can read
// the same text. The first match in tree order wins. Null means no match: ExpectAll turns it into
// a failure, while tests that chain a call on the result count on the control being present.
QAccessibleInterface* Find(QWidget* form, const QString& name, QAccessible::Role role) {
    for (QAccessibleInterface* i : All(form))
        if (i->role() == role && NamedBy(i, name))
            return i;
    return nullptr;
}

// The press action clicks the button the way a short animated click does: after a moment.
void Press(QAccessibleInterface* button, const std::function<bool()>& done) {
    // A failed assertion here leaves just this helper; the calling test carries on.
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QElapsedTimer t;
    t.start();
    // The click completes through the event loop, so events have to run until done() holds, in
    // slices of up to 20 ms. After five seconds the wait ends without a failure of its own, and
    // the caller's next expectations show whether the press had its effect.
    while (!done() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Expected {
    const char* name;
    QAccessible::Role role;
};

void ExpectAll(QWidget* form, std::initializer_list<Expected> items) {
    for (const Expected& e : items) {
        QAccessibleInterface* i = Find(form, QString::fromUtf8(e.name), e.role);
        // A miss lists the name and role number of everything found, which shows whether the
        // caption or the role differs. FAIL() returns, so the items after the missing one are not
        // checked.
        if (!i) {
            std::string seen;
            for (QAccessibleInterface* a : All(form))
                seen += a->text(QAccessible::Name).toStdString() + "/" + std::to_string(a->role()) + "; ";
            FAIL() << form->windowTitle().toStdString() << ": " << e.name << " not among " << seen;
        }
        // A button that cannot take the focus is out of reach for keyboard users even when its
        // name is right.
        if (e.role == QAccessible::PushButton) {
            EXPECT_TRUE(i->state().focusable) << e.name;
        }
    }
}
}  // namespace

class AccessibilityTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        QAccessible::setActive(true);
        StartCrm();
        WriteConfig();
    }
};

TEST_F(AccessibilityTest, LoginDialogControlsAreNamedByTheirLabels) {
    auto login = OpenLogin();
    // The list also holds the fields of the setup panel, which is opened further down: they must
    // be named while the panel is still closed.
    ExpectAll(login.get(), {{"工  号:", QAccessible::EditableText},
                            {"密  码:", QAccessible::EditableText},
                            {"验证码:", QAccessible::EditableText},
                            {"登录", QAccessible::PushButton},
                            {"取消", QAccessible::PushButton},
                            {"设置", QAccessible::PushButton},
                            {"CTI服务器:", QAccessible::EditableText},
                            {"通讯端口:", QAccessible::EditableText},
                            {"分机编号:", QAccessible::EditableText},
                            {"服 务 器:", QAccessible::EditableText},
                            {"系统端口:", QAccessible::EditableText},
                            {"协    议:", QAccessible::ComboBox},
                            {"确定", QAccessible::PushButton},
                            {"关闭", QAccessible::PushButton}});
    EXPECT_TRUE(
        Find(login.get(), QStringLiteral("密  码:"), QAccessible::EditableText)->state().passwordEdit);
    // Information labels have no name of their own: their current text is what is read.
    for (QLabel* info : {login->lblcode, login->lbmsg, login->Label2})
        EXPECT_TRUE(info->accessibleName().isEmpty());
    QAccessibleInterface* code = QAccessible::queryAccessibleInterface(login->lblcode);
    EXPECT_EQ(code->role(), QAccessible::StaticText);
    EXPECT_EQ(code->text(QAccessible::Name), login->lblcode->text());

    QAccessibleInterface* setup = Find(login.get(), QStringLiteral("设置"), QAccessible::PushButton);
    Press(setup, [&] { return login->Picture2->isVisible(); });
    EXPECT_TRUE(setup->state().disabled);  // greyed while the panel is open
}

TEST_F(AccessibilityTest, TabOrderFollowsTheReadingOrder) {
    auto login = OpenLogin();
    // The panel has to be open first. The walk skips widgets that are not visible in the dialog,
    // so txtip to Image2 would otherwise be missing and the chain would return to txtaccount
    // early.
    login->Picsetup->click();
    std::vector<QWidget*> order;
    QWidget* w = login->txtaccount;
    // The focus chain is a ring with no end of its own, so the walk stops after as many stops as
    // the expected list has.
    for (int i = 0; i < 14; ++i) {
        order.push_back(w);
        w = w->nextInFocusChain();
        // isVisibleTo() asks about visibility within the dialog, whatever the state of the
        // dialog's own window. Disabled widgets are not filtered out, which keeps Picsetup in the
        // result.
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(login.get()))
            w = w->nextInFocusChain();
    }
    std::vector<QWidget*> expected = {
        login->txtaccount,    login->txtuserpwd, login->txtcode, login->Piclogin, login->Piccancel,
        login->Picsetup,      login->txtip,      login->txtport, login->txtfenji, login->txtserverIP,
        login->txtserverPort, login->Combo1,     login->Image1,  login->Image2};
    // Picsetup is disabled while the panel is open; the chain still holds it in its place.
    EXPECT_EQ(order, expected);
}

TEST_F(AccessibilityTest, LoginThroughTheAccessibilityInterfacesOnly) {
    auto login = OpenLogin();
    QString code;
    // The verification code is recognised by its form alone, a static text of exactly four digits,
    // so the test needs no access to the label. A later match would replace an earlier one.
    for (QAccessibleInterface* i : All(login.get())) {
        const QString text = i->text(QAccessible::Name);
        if (i->role() == QAccessible::StaticText &&
            QRegularExpression(QStringLiteral("^\\d{4}$")).match(text).hasMatch())
            code = text;
    }
    ASSERT_EQ(code.size(), 4);
    Find(login.get(), QStringLiteral("工  号:"), QAccessible::EditableText)
        ->setText(QAccessible::Value, QStringLiteral("agent01"));
    Find(login.get(), QStringLiteral("密  码:"), QAccessible::EditableText)
        ->setText(QAccessible::Value, QStringLiteral("Secret123"));
    Find(login.get(), QStringLiteral("验证码:"), QAccessible::EditableText)
        ->setText(QAccessible::Value, code);
    // keepsRunning() turns true on a successful login and ends the wait; a refused login uses up
    // the five seconds and fails below.
    Press(Find(login.get(), QStringLiteral("登录"), QAccessible::PushButton),
          [&] { return login->keepsRunning(); });
    // One press must send one request, not a repeated one.
    EXPECT_EQ(crm->RequestsTo("/system/login_server.php").size(), 1u);
    EXPECT_TRUE(login->keepsRunning());
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(login->lbmsg);
    EXPECT_EQ(message->text(QAccessible::Name), QStringLiteral("登录成功。正在跳转..."));
}

TEST_F(AccessibilityTest, PasswordLockAndAboutDialogsAreNamed) {
    auto login = OpenLogin();
    frmnewPasswd newPassword;
    ExpectAll(&newPassword, {{"新密码", QAccessible::EditableText},
                             {"确   定", QAccessible::PushButton},
                             {"取消", QAccessible::PushButton}});
    frmChkPasswd lock;
    ExpectAll(&lock, {{"密码", QAccessible::EditableText},
                      {"确   定", QAccessible::PushButton},
                      {"退出系统", QAccessible::PushButton}});
    EXPECT_TRUE(lock.Label2->accessibleName().isEmpty());
    frmSetup setup;
    ExpectAll(&setup, {{"10分钟不操作锁屏", QAccessible::RadioButton},
                       {"20分钟不操作锁屏", QAccessible::RadioButton},
                       {"30分钟不操作锁屏", QAccessible::RadioButton},
                       {"60分钟不操作锁屏", QAccessible::RadioButton},
                       {"不锁屏", QAccessible::RadioButton},
                       {"保  存", QAccessible::PushButton},
                       {"取 消", QAccessible::PushButton}});
    frmAbout about;
    ExpectAll(&about, {{"检测新版本", QAccessible::PushButton}, {"确   定", QAccessible::PushButton}});
}
