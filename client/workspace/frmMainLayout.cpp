// How the main window is built and laid out: the softphone bar, the menus, the first pictures,
// and the places of everything at each size. What the window does lives in frmMain.cpp.

#include "client/workspace/frmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>

#include "client/platform/FittingLabel.h"
#include "client/platform/PictureButton.h"
#include "client/platform/PlainText.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/HoldControls.h"
#include "client/workspace/MainWindowDesign.h"
#include "client/workspace/Shortcuts.h"
#include "client/workspace/SipPhone.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/WorkspaceWidgets.h"

using namespace q5;
using namespace q5::workspace;
using namespace q5::workspace::design;

// Makes every control of the bar as a child of `bar`, at starting places given in twips and turned
// into pixels by Tw. PlaceBar later moves all of them except the navigation buttons, so a changed
// coordinate here must be matched there. browser_ must already exist, because the navigation
// clicks are connected to it directly.
void frmMain::BuildBar(QWidget* bar) {
    struct Nav {
        const char* key;
        const char* name;
        void (frmMain::*run)();
    };
    const Nav navs[5] = {{"home", "主页", &frmMain::HomeCommand},
                         {"go", "前进", nullptr},
                         {"back", "后退", nullptr},
                         {"refresh", "刷新", nullptr},
                         {"stop", "停止", nullptr}};
    // The index is the button's identity from here on: 0 home, 1 forward, 2 back, 3 refresh, 4
    // stop. The connections below and SetInitialImages count on this order, with forward before
    // back.
    for (int i = 0; i < 5; ++i) {
        navigation_[i] =
            new PictureButton(QString::fromLatin1(navs[i].key), QString::fromUtf8(navs[i].name), bar);
        navigation_[i]->setObjectName(QStringLiteral("Picture1_%1").arg(i));
        // Each button starts where the one before it ends, from the bar's left edge. No later
        // layout pass moves them.
        navigation_[i]->setGeometry(Tw(i * kButtonWidth), Tw(kButtonTop), Tw(kButtonWidth),
                                    Tw(kButtonHeight));
    }
    connect(navigation_[0], &QAbstractButton::clicked, this, &frmMain::HomeCommand);
    connect(navigation_[1], &QAbstractButton::clicked, browser_, &TabbedBrowser::GoForward);
    connect(navigation_[2], &QAbstractButton::clicked, browser_, &TabbedBrowser::GoBack);
    connect(navigation_[3], &QAbstractButton::clicked, browser_, &TabbedBrowser::RefreshPage);
    connect(navigation_[4], &QAbstractButton::clicked, browser_, &TabbedBrowser::StopPage);

    callerBox_ = new QLabel(bar);
    callerBox_->setObjectName(QStringLiteral("Picture2_0"));
    callerBox_->setGeometry(Tw(4560), Tw(97), Tw(3585), Tw(465));
    // The picture stretches with the label, so it still fills the box after PlaceBar gives it
    // another size.
    callerBox_->setScaledContents(true);
    // On a narrow screen the caller's number and the call's state take two lines, smaller.
    callStatus_ =
        new FittingLabel(QStringLiteral("来电显示"), QFont(QStringLiteral("宋体"), 12), 7.5, callerBox_);
    callStatus_->setObjectName(QStringLiteral("Label1"));
    callStatus_->setAlignment(Qt::AlignCenter);
    // The label lies on top of the caller picture, so its background has to be transparent for the
    // picture to show.
    callStatus_->setStyleSheet(QStringLiteral("color: red; background: transparent"));
    // Measured from callerBox_, its parent, not from the bar; moving the box therefore carries the
    // text along.
    callStatus_->setGeometry(0, 0, Tw(3585), Tw(465));

    numberBox_ = new QLineEdit(bar);
    numberBox_->setObjectName(QStringLiteral("txtTel"));
    numberBox_->setAccessibleName(QStringLiteral("电话号码"));
    QFont big(QStringLiteral("宋体"));
    big.setPointSizeF(15.75);
    big.setBold(true);
    numberBox_->setFont(big);
    numberBox_->setGeometry(Tw(8160), Tw(97), Tw(2320), Tw(465));
    pageNumber_ = new QLineEdit(bar);
    pageNumber_->setObjectName(QStringLiteral("txtTel2"));
    pageNumber_->hide();

    keypadOpener_ = new PictureButton(bar);
    keypadOpener_->setObjectName(QStringLiteral("Picture2_1"));
    keypadOpener_->setAccessibleName(QStringLiteral("拨号键盘"));
    keypadOpener_->setGeometry(Tw(10500), Tw(kButtonTop), Tw(390), Tw(390));

    // `button` points at the window's own member, so the loop can store each new button there. `x`
    // is the left edge in twips.
    struct Call {
        PictureButton** button;
        const char* object;
        const char* name;
        int x;
        void (frmMain::*run)();
    };
    // Neighbours stand 915 twips apart: 11040, 11955, 12870 and so on up to 14700.
    const Call calls[] = {
        {&dialButton_, "Picture3", "拨号", 11040, &frmMain::DialButton},
        {&hangUpButton_, "Picture6", "挂机", 11955, &frmMain::HangUpButton},
        {&transferButton_, "Picture4", "转移", 12870, &frmMain::TransferButton},
        {&noDisturbButton_, "Picture5", "示忙", 13785, &frmMain::NoDisturbButton},
        {&queueButton_, "Picture7", "出队", 14700, &frmMain::QueueButton},
    };
    for (const Call& c : calls) {
        *c.button = new PictureButton(bar);
        (*c.button)->setObjectName(QString::fromLatin1(c.object));
        (*c.button)->setAccessibleName(QString::fromUtf8(c.name));
        (*c.button)->setGeometry(Tw(c.x), Tw(kButtonTop), Tw(kButtonWidth), Tw(kButtonHeight));
        // connect keeps its own copy of the member pointer, so the table may go out of scope when
        // this method ends.
        connect(*c.button, &QAbstractButton::clicked, this, c.run);
    }
    // The queue button has a width of its own. It is set only here: ApplyLayout reads it back from
    // the widget, and PlaceBar moves the button without resizing it.
    queueButton_->resize(Tw(kQueueWidth), Tw(kButtonHeight));

    // The badges get a size but no position yet; PlaceBadge gives them one and decides whether
    // they show.
    monthBadge_ =
        new ChampionBadge(QStringLiteral("Picture8"), QStringLiteral("月冠"), QStringLiteral("lblyg"), bar);
    weekBadge_ =
        new ChampionBadge(QStringLiteral("Picture9"), QStringLiteral("周冠"), QStringLiteral("lblzg"), bar);
    monthBadge_->resize(Tw(kBadgeWidth), Tw(kBadgeHeight));
    weekBadge_->resize(Tw(kBadgeWidth), Tw(kBadgeHeight));

    // Reading order for the keyboard: navigation, number, keypad opener, call buttons.
    QWidget* order[] = {navigation_[0], navigation_[1],  navigation_[2],   navigation_[3],
                        navigation_[4], numberBox_,      keypadOpener_,    dialButton_,
                        hangUpButton_,  transferButton_, noDisturbButton_, queueButton_};
    // Each call links one pair, so the 12 widgets take 11 calls. BuildCallControls afterwards
    // splices its own buttons into this chain.
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    // keypad_ is read at the click, not now, so the keypad may be made after the bar. raise()
    // brings it in front of its siblings even when it was already showing.
    connect(keypadOpener_, &QAbstractButton::clicked, [this] {
        keypad_->show();
        keypad_->raise();
    });
}

// The call controls that join the bar's own: hold and consultation after do-not-disturb, the answer
// button between dial and hang up on a softphone's bar, and the keys of them all.
void frmMain::BuildCallControls(bool softphoneBackEnd) {
    // Runs after BuildBar and BuildMenus, since it uses their buttons, callMenu_ and fileMenu_.
    // The hold and consultation buttons extend the tab chain past the queue button, which was its
    // end.
    holdControls_ = new HoldControls(*this, bar_, callMenu_);
    setTabOrder(queueButton_, holdControls_->holdButton());
    setTabOrder(holdControls_->holdButton(), holdControls_->consultButton());
    answerControl_ = new AnswerControl(*this, bar_, callMenu_, softphoneBackEnd);
    // Only with an answer button on the bar are the phone object and the audio item made;
    // otherwise sipPhone_ is not set here. The same onBar() answer later tells FitBar whether to
    // leave room for the button.
    if (answerControl_->onBar()) {
        // The two calls together put the answer button between dial and hang up, replacing the
        // direct link BuildBar made.
        setTabOrder(dialButton_, answerControl_->button());
        setTabOrder(answerControl_->button(), hangUpButton_);
        sipPhone_ = new SipPhone(*this, this, [this](QDialog& dialog) { RunModal(dialog); });
        // The form's items keep their places; the phone's own follows a separator.
        fileMenu_->addSeparator();
        AddMenuItem(fileMenu_, QStringLiteral("音频设备"), [this] {
            ShowAudioDevices();
        })->setObjectName(QStringLiteral("AudioDevicesAction"));
    }
    // Filled in last, because it takes buttons, the hold action and the answer key from the two
    // controls made above. The pointers are copied as they are now, so keypad_ must exist by this
    // point.
    KeyedControls keyed;
    keyed.dial = dialButton_;
    keyed.hangUp = hangUpButton_;
    keyed.hold = holdControls_->holdButton();
    keyed.transfer = transferButton_;
    keyed.noDisturb = noDisturbButton_;
    keyed.holdItem = holdControls_->holdAction();
    keyed.keypad = keypad_;
    keyed.answerKey = answerControl_->key();
    keyed.menuBar = menuBar();
    shortcuts_ = new Shortcuts(*this, callMenu_, keyed, settings().shortcuts);
}

// Wraps the command so that the lock is checked when the item is chosen, not when the menu is
// built. While the window is locked the item can still be clicked but does nothing, and that
// includes the exit item. Add new items through here to keep that rule. The action is returned so
// that callers can name it.
QAction* frmMain::AddMenuItem(QMenu* menu, const QString& text, std::function<void()> run) {
    return menu->addAction(text, this, [this, run = std::move(run)] {
        if (!isLocked()) {
            run();
        }
    });
}

// Menus appear on the menu bar in the order they are added here. fileMenu_ and callMenu_ are kept
// in members because BuildCallControls needs them later.
void frmMain::BuildMenus() {
    QMenu* file = fileMenu_ = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    AddMenuItem(file, QStringLiteral("IE选项"), [this] { ShowBrowserOptions(); });
    AddMenuItem(file, QStringLiteral("页面设置"), [this] { browser_->PageSetupDialog(); });
    AddMenuItem(file, QStringLiteral("打印"), [this] { browser_->PrintPage(); });
    AddMenuItem(file, QStringLiteral("打印预览"), [this] { browser_->PrintPreviewDialog(); });
    AddMenuItem(file, QStringLiteral("锁屏设置"), [this] { ShowLockSettings(); });
    AddMenuItem(file, QStringLiteral("注销"), [this] { LogOff(); });
    AddMenuItem(file, QStringLiteral("退出"), [this] { close(); });
    // Stays empty in this method; BuildCallControls hands it to the hold, answer and shortcut
    // objects.
    callMenu_ = menuBar()->addMenu(QStringLiteral("通话(&C)"));
    callMenu_->setObjectName(QStringLiteral("mnuCall"));
    QMenu* window = menuBar()->addMenu(QStringLiteral("窗口(&V)"));
    AddMenuItem(window, QStringLiteral("系统主页"), [this] { HomeCommand(); });
    AddMenuItem(window, QStringLiteral("打开网址"), [this] { OpenAddressCommand(); });
    // The form's items keep their places (agents know them by heart); ours follow a separator.
    window->addSeparator();
    AddMenuItem(window, QStringLiteral("最近通话"), [this] {
        ShowRecentCalls();
    })->setObjectName(QStringLiteral("RecentCallsAction"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    // The address is read from the settings at the click, as is the session's base address in the
    // next item, so a value that changes after the menus are built is still picked up.
    AddMenuItem(help, QStringLiteral("访问官网"), [this] { browser_->OpenTab(settings().makerSiteUrl); });
    AddMenuItem(help, QStringLiteral("初次使用"),
                [this] { browser_->OpenTab(FirstUseHelpUrl(session().gsBaseUrl)); });
    AddMenuItem(help, QStringLiteral("关于"), [this] { ShowAbout(); });
    help->addSeparator();
    AddMenuItem(help, QStringLiteral("导出诊断信息"), [this] {
        ExportDiagnostics();
    })->setObjectName(QStringLiteral("DiagnosticsAction"));
}

void frmMain::SetInitialImages() {
    navigation_[0]->SetImageKeys(QStringLiteral("home"));
    // Forward and back start disabled, as a new window has no page history to move through.
    for (int i : {1, 2}) {
        navigation_[i]->SetImageKeys(i == 1 ? QStringLiteral("go") : QStringLiteral("back"));
        navigation_[i]->setEnabled(false);
    }
    navigation_[3]->SetImageKeys(QStringLiteral("refresh"));
    navigation_[4]->SetImageKeys(QStringLiteral("stop"));
    callerBox_->setPixmap(ImageByKey(QStringLiteral("ldxs")));
    keypadOpener_->ShowImage(QStringLiteral("down"));
    SetCallButtons(false);
}

// Qt also sends this event when the window is first shown, so the bar, browser, status bar,
// notices, keypad and badges must all exist by then. Only the hold and answer controls are checked
// for null.
void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    ApplyLayout();
}

// Computes the whole layout in twips and converts at the edges: widget pixels go in through
// PixelsToTwips, results come out through Tw. A twip is 1/1440 inch, so at 96 dpi a pixel is 15
// twips and a frame 1024 pixels wide counts as 15360.
void frmMain::ApplyLayout() {
    const double dpi = logicalDpiX();
    ResizeInput in;
    // The frame's size includes the title bar and borders, so it is larger than the space inside;
    // the browser's size is therefore limited to the central widget further down.
    in.W = PixelsToTwips(frameGeometry().width(), dpi);
    in.H = PixelsToTwips(frameGeometry().height(), dpi);
    in.browserTop = kBrowserTop;
    in.statusBarHeight = PixelsToTwips(statusBar_->height(), dpi);
    in.noticeWidth = kNoticeWidth;
    in.noticeHeight = kNoticeHeight;
    // This is where the button stands now: BuildBar's 13785 twips on the first pass, later the
    // place PlaceBar gave it in the pass before.
    in.noDisturbLeft = PixelsToTwips(noDisturbButton_->x(), dpi);
    in.noDisturbWidth = PixelsToTwips(noDisturbButton_->width(), dpi);
    in.queueWidth = PixelsToTwips(queueButton_->width(), dpi);
    in.badgeWidth = kBadgeWidth;
    const ResizeResult r = ComputeResize(in);

    QWidget* central = centralWidget();
    // Has to come before the FitBar call at the end, which reads the bar's new width.
    bar_->setGeometry(0, 0, central->width(), Tw(kBarHeight));
    // The browser never reaches under the status bar, whatever the frame's decorations take.
    const int top = Tw(kBrowserTop);
    // qMax keeps the upper limit from going negative when the central widget is shorter than the
    // browser's top. With a top of 90 pixels, a height of 600 allows at most 510, and a height of
    // 60 gives 0.
    browser_->setGeometry(0, top, qBound(0, Tw(r.browserWidth), central->width()),
                          qBound(0, Tw(r.browserHeight), qMax(0, central->height() - top)));
    std::array<int, 6> widths{};
    for (int i = 0; i < 6; ++i) {
        widths[i] = Tw(r.panelWidth[i]);
    }
    statusBar_->setPanelWidths(widths);
    // The three notices share one left edge and one size; only their tops differ.
    for (int i = 0; i < 3; ++i) {
        notices_[i]->setGeometry(Tw(r.noticeLeft), Tw(r.noticeTop[i]), Tw(kNoticeWidth), Tw(kNoticeHeight));
    }
    // Before BuildCallControls has run, answerControl_ is null and the bar is fitted without an
    // answer button.
    PlaceBar(FitBar(PixelsToTwips(bar_->width(), dpi), r, answerControl_ && answerControl_->onBar()));
}

// Applies a fitted bar, given in twips. Only the places and widths that depend on the bar's width
// come from `b`; the other tops and heights are fixed and repeat BuildBar's numbers.
void frmMain::PlaceBar(const BarLayout& b) {
    callerBox_->setGeometry(Tw(b.callerLeft), Tw(b.callerTop), Tw(b.callerWidth), Tw(b.callerHeight));
    // No Qt layout manages the label, so it is resized by hand, and only after the box whose size
    // it copies.
    callStatus_->setGeometry(0, 0, callerBox_->width(), callerBox_->height());
    numberBox_->setGeometry(Tw(b.numberLeft), Tw(97), Tw(b.numberWidth), Tw(465));
    // The keypad shares the number box's left edge and so follows it at every width.
    keypad_->setGeometry(Tw(b.numberLeft), Tw(480), Tw(2415), Tw(2895));
    keypadOpener_->move(Tw(b.openerLeft), Tw(kButtonTop));
    // The order must match the indexes of callLeft: 0 dial, 1 hang up, 2 transfer, 3
    // do-not-disturb. The queue button has its own field.
    PictureButton* calls[] = {dialButton_, hangUpButton_, transferButton_, noDisturbButton_};
    for (int i = 0; i < 4; ++i) {
        calls[i]->move(Tw(b.callLeft[i]), Tw(kButtonTop));
    }
    queueButton_->move(Tw(b.queueLeft), Tw(kButtonTop));
    const auto at = [&](int left) {
        return QRect(Tw(left), Tw(kButtonTop), Tw(kButtonWidth), Tw(kButtonHeight));
    };
    // Null until BuildCallControls has run, and a resize may come before that.
    if (holdControls_) {
        holdControls_->Place(at(b.holdLeft), at(b.consultLeft));
    }
    // A left edge of 0 means that the layout has no place for the answer button, and the control
    // is then left alone.
    if (answerControl_ && b.answerLeft > 0) {
        answerControl_->Place(at(b.answerLeft));
    }
    PlaceBadge(weekBadge_, b.weekBadgeLeft, b.weekBadgeWidth);
    PlaceBadge(monthBadge_, b.monthBadgeLeft, b.monthBadgeWidth);
}

// A width of 0 means there is no room, which hides even an earned badge. Visibility is worked out
// again at every pass, so a hidden badge returns once the bar is wide enough.
void frmMain::PlaceBadge(ChampionBadge* badge, int left, int width) {
    badge->setGeometry(Tw(left), Tw(37), Tw(width), Tw(kBadgeHeight));
    badge->setVisible(badge->earned() && width > 0);
}
