// How the main window is built and laid out: the softphone bar, the menus, the first pictures,
// and the places of everything at each size. What the window does lives in frmMain.cpp.

#include "client/workspace/frmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>

#include "client/platform/PictureButton.h"
#include "client/platform/PlainText.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/HoldControls.h"
#include "client/workspace/MainWindowDesign.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/WorkspaceWidgets.h"

using namespace q5;
using namespace q5::workspace;
using namespace q5::workspace::design;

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
    for (int i = 0; i < 5; ++i) {
        Picture1[i] =
            new PictureButton(QString::fromLatin1(navs[i].key), QString::fromUtf8(navs[i].name), bar);
        Picture1[i]->setObjectName(QStringLiteral("Picture1_%1").arg(i));
        Picture1[i]->setGeometry(Tw(i * kButtonWidth), Tw(kButtonTop), Tw(kButtonWidth), Tw(kButtonHeight));
    }
    connect(Picture1[0], &QAbstractButton::clicked, this, &frmMain::HomeCommand);
    connect(Picture1[1], &QAbstractButton::clicked, TABWeb1, &TabbedBrowser::GoForward);
    connect(Picture1[2], &QAbstractButton::clicked, TABWeb1, &TabbedBrowser::GoBack);
    connect(Picture1[3], &QAbstractButton::clicked, TABWeb1, &TabbedBrowser::RefreshPage);
    connect(Picture1[4], &QAbstractButton::clicked, TABWeb1, &TabbedBrowser::StopPage);

    Picture2_0 = new QLabel(bar);
    Picture2_0->setObjectName(QStringLiteral("Picture2_0"));
    Picture2_0->setGeometry(Tw(4560), Tw(97), Tw(3585), Tw(465));
    static_cast<QLabel*>(Picture2_0)->setScaledContents(true);
    Label1 = new PlainLabel(QStringLiteral("来电显示"), Picture2_0);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(QStringLiteral("宋体"), 12));
    Label1->setStyleSheet(QStringLiteral("color: red; background: transparent"));
    Label1->setGeometry(0, 0, Tw(3585), Tw(465));

    txtTel = new QLineEdit(bar);
    txtTel->setObjectName(QStringLiteral("txtTel"));
    txtTel->setAccessibleName(QStringLiteral("电话号码"));
    QFont big(QStringLiteral("宋体"));
    big.setPointSizeF(15.75);
    big.setBold(true);
    txtTel->setFont(big);
    txtTel->setGeometry(Tw(8160), Tw(97), Tw(2320), Tw(465));
    txtTel2 = new QLineEdit(bar);
    txtTel2->setObjectName(QStringLiteral("txtTel2"));
    txtTel2->hide();

    Picture2_1 = new PictureButton(bar);
    Picture2_1->setObjectName(QStringLiteral("Picture2_1"));
    Picture2_1->setAccessibleName(QStringLiteral("拨号键盘"));
    Picture2_1->setGeometry(Tw(10500), Tw(kButtonTop), Tw(390), Tw(390));

    struct Call {
        PictureButton** button;
        const char* object;
        const char* name;
        int x;
        void (frmMain::*run)();
    };
    const Call calls[] = {
        {&Picture3, "Picture3", "拨号", 11040, &frmMain::DialButton},
        {&Picture6, "Picture6", "挂机", 11955, &frmMain::HangUpButton},
        {&Picture4, "Picture4", "转移", 12870, &frmMain::TransferButton},
        {&Picture5, "Picture5", "示忙", 13785, &frmMain::NoDisturbButton},
        {&Picture7, "Picture7", "出队", 14700, &frmMain::QueueButton},
    };
    for (const Call& c : calls) {
        *c.button = new PictureButton(bar);
        (*c.button)->setObjectName(QString::fromLatin1(c.object));
        (*c.button)->setAccessibleName(QString::fromUtf8(c.name));
        (*c.button)->setGeometry(Tw(c.x), Tw(kButtonTop), Tw(kButtonWidth), Tw(kButtonHeight));
        connect(*c.button, &QAbstractButton::clicked, this, c.run);
    }
    Picture7->resize(Tw(kQueueWidth), Tw(kButtonHeight));

    Picture8 =
        new ChampionBadge(QStringLiteral("Picture8"), QStringLiteral("月冠"), QStringLiteral("lblyg"), bar);
    Picture9 =
        new ChampionBadge(QStringLiteral("Picture9"), QStringLiteral("周冠"), QStringLiteral("lblzg"), bar);
    lblyg = Picture8->nameLabel();
    lblzg = Picture9->nameLabel();
    Picture8->resize(Tw(kBadgeWidth), Tw(kBadgeHeight));
    Picture9->resize(Tw(kBadgeWidth), Tw(kBadgeHeight));

    // Reading order for the keyboard: navigation, number, keypad opener, call buttons.
    QWidget* order[] = {Picture1[0], Picture1[1], Picture1[2], Picture1[3], Picture1[4], txtTel,
                        Picture2_1,  Picture3,    Picture6,    Picture4,    Picture5,    Picture7};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    connect(Picture2_1, &QAbstractButton::clicked, this, [this] {
        Frame1->show();
        Frame1->raise();
    });
}

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("IE选项"), this, &frmMain::ShowBrowserOptions);
    file->addAction(QStringLiteral("页面设置"), TABWeb1, &TabbedBrowser::PageSetupDialog);
    file->addAction(QStringLiteral("打印"), TABWeb1, &TabbedBrowser::PrintPage);
    file->addAction(QStringLiteral("打印预览"), TABWeb1, &TabbedBrowser::PrintPreviewDialog);
    file->addAction(QStringLiteral("锁屏设置"), this, &frmMain::ShowLockSettings);
    file->addAction(QStringLiteral("注销"), this, &frmMain::LogOff);
    file->addAction(QStringLiteral("退出"), this, &QWidget::close);
    mnuCall = menuBar()->addMenu(QStringLiteral("通话(&C)"));
    QMenu* window = menuBar()->addMenu(QStringLiteral("窗口(&V)"));
    window->addAction(QStringLiteral("系统主页"), this, &frmMain::HomeCommand);
    window->addAction(QStringLiteral("打开网址"), this, &frmMain::OpenAddressCommand);
    // The form's items keep their places (agents know them by heart); ours follow a separator.
    window->addSeparator();
    window->addAction(QStringLiteral("最近通话"), this, &frmMain::ShowRecentCalls)
        ->setObjectName(QStringLiteral("RecentCallsAction"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->addAction(QStringLiteral("访问官网"), this, [this] { TABWeb1->OpenTab(settings().makerSiteUrl); });
    help->addAction(QStringLiteral("初次使用"), this,
                    [this] { TABWeb1->OpenTab(FirstUseHelpUrl(session().gsBaseUrl)); });
    help->addAction(QStringLiteral("关于"), this, &frmMain::ShowAbout);
    help->addSeparator();
    help->addAction(QStringLiteral("导出诊断信息"), this, &frmMain::ExportDiagnostics)
        ->setObjectName(QStringLiteral("DiagnosticsAction"));
}

void frmMain::SetInitialImages() {
    Picture1[0]->SetImageKeys(QStringLiteral("home"));
    for (int i : {1, 2}) {
        Picture1[i]->SetImageKeys(i == 1 ? QStringLiteral("go") : QStringLiteral("back"));
        Picture1[i]->setEnabled(false);
    }
    Picture1[3]->SetImageKeys(QStringLiteral("refresh"));
    Picture1[4]->SetImageKeys(QStringLiteral("stop"));
    static_cast<QLabel*>(Picture2_0)->setPixmap(ImageByKey(QStringLiteral("ldxs")));
    Picture2_1->ShowImage(QStringLiteral("down"));
    SetCallButtons(false);
}

void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    ApplyLayout();
}

void frmMain::ApplyLayout() {
    const double dpi = logicalDpiX();
    ResizeInput in;
    in.W = PixelsToTwips(frameGeometry().width(), dpi);
    in.H = PixelsToTwips(frameGeometry().height(), dpi);
    in.browserTop = kBrowserTop;
    in.statusBarHeight = PixelsToTwips(StatusBar1->height(), dpi);
    in.noticeWidth = kNoticeWidth;
    in.noticeHeight = kNoticeHeight;
    in.noDisturbLeft = PixelsToTwips(Picture5->x(), dpi);
    in.noDisturbWidth = PixelsToTwips(Picture5->width(), dpi);
    in.queueWidth = PixelsToTwips(Picture7->width(), dpi);
    in.badgeWidth = kBadgeWidth;
    const ResizeResult r = ComputeResize(in);

    QWidget* central = centralWidget();
    bar_->setGeometry(0, 0, central->width(), Tw(kBarHeight));
    // The browser never reaches under the status bar, whatever the frame's decorations take.
    const int top = Tw(kBrowserTop);
    TABWeb1->setGeometry(0, top, qBound(0, Tw(r.browserWidth), central->width()),
                         qBound(0, Tw(r.browserHeight), qMax(0, central->height() - top)));
    std::array<int, 6> widths{};
    for (int i = 0; i < 6; ++i) {
        widths[i] = Tw(r.panelWidth[i]);
    }
    StatusBar1->setPanelWidths(widths);
    for (int i = 0; i < 3; ++i) {
        Frame[i]->setGeometry(Tw(r.noticeLeft), Tw(r.noticeTop[i]), Tw(kNoticeWidth), Tw(kNoticeHeight));
    }
    PlaceBar(FitBar(PixelsToTwips(bar_->width(), dpi), r, answerControl && answerControl->onBar()));
}

void frmMain::PlaceBar(const BarLayout& b) {
    Picture2_0->setGeometry(Tw(b.callerLeft), Tw(97), Tw(b.callerWidth), Tw(465));
    Label1->setGeometry(0, 0, Picture2_0->width(), Picture2_0->height());
    txtTel->setGeometry(Tw(b.numberLeft), Tw(97), Tw(b.numberWidth), Tw(465));
    Frame1->setGeometry(Tw(b.numberLeft), Tw(480), Tw(2415), Tw(2895));
    Picture2_1->move(Tw(b.openerLeft), Tw(kButtonTop));
    PictureButton* calls[] = {Picture3, Picture6, Picture4, Picture5};
    for (int i = 0; i < 4; ++i) {
        calls[i]->move(Tw(b.callLeft[i]), Tw(kButtonTop));
    }
    Picture7->move(Tw(b.queueLeft), Tw(kButtonTop));
    const auto at = [&](int left) {
        return QRect(Tw(left), Tw(kButtonTop), Tw(kButtonWidth), Tw(kButtonHeight));
    };
    if (holdControls) {
        holdControls->Place(at(b.holdLeft), at(b.consultLeft));
    }
    if (answerControl && b.answerLeft > 0) {
        answerControl->Place(at(b.answerLeft));
    }
    PlaceBadge(Picture9, b.weekBadgeLeft, b.weekBadgeWidth);
    PlaceBadge(Picture8, b.monthBadgeLeft, b.monthBadgeWidth);
}

void frmMain::PlaceBadge(ChampionBadge* badge, int left, int width) {
    badge->setGeometry(Tw(left), Tw(37), Tw(width), Tw(kBadgeHeight));
    badge->setVisible(badge->earned() && width > 0);
}
