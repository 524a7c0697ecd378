/*
 * Builds the main window's small widgets and turns their input into signals or edits of the number
 * box; dialling, opening pages and choosing when a notice shows are left to the window that owns
 * them. Key presses, label clicks and keyboard activation travel upward as signals, with a notice
 * or panel number added where several labels share one slot. The status bar keeps its shares,
 * texts and link state as members, and a change to one of them leads back to a single fitting
 * routine. That routine measures the texts at several font sizes, lets the workspace rules choose
 * one, and applies the result.
 */
#include "client/workspace/WorkspaceWidgets.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/Sound.h"
#include "client/workspace/WorkspaceRules.h"

namespace q5 {

// The number box belongs to the caller and must exist before the keypad is built: it is stored
// unchecked and used as the receiver of the clear key's connection.
DialKeypad::DialKeypad(QLineEdit* numberBox, const QString& beepFile, QWidget* parent)
    : QFrame(parent), numberBox_(numberBox), beepFile_(beepFile) {
    setObjectName(QStringLiteral("Frame1"));
    // Without this a child widget doesn't paint its palette's Window colour, and the grey set
    // below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(p);
    setFrameShape(QFrame::StyledPanel);

    auto* grid = new QGridLayout(this);
    static const char* const captions[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    for (int i = 0; i < 12; ++i) {
        auto* key = new QPushButton(QString::fromLatin1(captions[i]), this);
        key->setObjectName(QStringLiteral("cmd%1").arg(i));
        // Three keys to a row: i = 9, the "*", lands in row 3, column 0. The twelve keys fill rows
        // 0 to 3, so the command keys start at row 4.
        grid->addWidget(key, i / 3, i % 3);
        connect(key, &QPushButton::clicked, this, [this, key] { PressKey(key->text()); });
        keys_[i] = key;
    }
    command2_ = new PictureButton(QStringLiteral("dail"), QStringLiteral("拨号"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    // Disabled until the window enables it together with its call buttons (SetCallButtons).
    command2_->setEnabled(false);
    command3_ = new PictureButton(QStringLiteral("hide"), QStringLiteral("关闭"), this);
    command3_->setObjectName(QStringLiteral("Command3"));
    command3_->ShowImage(QStringLiteral("hide"));
    command4_ = new QPushButton(QStringLiteral("清除"), this);
    command4_->setObjectName(QStringLiteral("Command4"));
    grid->addWidget(command2_, 4, 0);
    grid->addWidget(command3_, 4, 1);
    grid->addWidget(command4_, 4, 2);

    connect(command2_, &QAbstractButton::clicked, this, &DialKeypad::dialRequested);
    // Closing only hides the keypad; the number typed so far stays in the box.
    connect(command3_, &QAbstractButton::clicked, this, &QWidget::hide);
    connect(command4_, &QPushButton::clicked, numberBox_, &QLineEdit::clear);
    hide();
}

void DialKeypad::PressKey(const QString& caption) {
    // An empty std::function throws when called, so it is tested first. A key the line has taken
    // is not appended as well, which keeps tones sent during a call out of the number box.
    if (!line_ || !line_(caption)) {
        numberBox_->setText(numberBox_->text() + caption);
    }
    // The click sound is a courtesy: no file or no player is not an error.
    if (QFile::exists(ProgramFolder() + beepFile_)) {
        services().sound->Play(beepFile_);
    }
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // The release must fall inside the label: pressing and then dragging off cancels the click, as
    // on a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked();
    }
}

void ClickLabel::keyPressEvent(QKeyEvent* e) {
    // Keys count as a click only on labels that were given a focus policy; on the others they take
    // QLabel's normal path.
    if (focusPolicy() != Qt::NoFocus &&
        (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        emit clicked();
        // Returning before the base class leaves the event accepted, so the parent doesn't handle
        // the same key again.
        return;
    }
    QLabel::keyPressEvent(e);
}

namespace {

QColor NoticeBackground(int index) {
    switch (index) {
        case 1:
            return QColor(0xC0, 0xC0, 0xFF);
        case 2:
            return QColor(0xFF, 0xFF, 0xC0);
        default:
            return QColor(0xFF, 0xC0, 0xC0);
    }
}

}  // namespace

// Starts hidden with its initial text and an empty tag. The label's click is sent on with the
// box's index, so one slot of the window can serve all the boxes.
NoticeBox::NoticeBox(int index, QWidget* parent)
    : QGroupBox(QStringLiteral("提示信息"), parent), index_(index) {
    setObjectName(QStringLiteral("Frame%1").arg(index));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, NoticeBackground(index));
    p.setColor(QPalette::WindowText, Qt::red);
    setPalette(p);

    label_ = new ClickLabel(workspace::NoticeInitialText(index), this);
    label_->setObjectName(QStringLiteral("lblmsg%1").arg(index));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setCursor(Qt::PointingHandCursor);
    label_->setFocusPolicy(Qt::StrongFocus);  // reachable by keyboard like a link
    QPalette lp = label_->palette();
    lp.setColor(QPalette::WindowText, Qt::red);
    label_->setPalette(lp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    connect(label_, &ClickLabel::clicked, this, [this] { emit clicked(index_); });
    hide();
}

ChampionBadge::ChampionBadge(const QString& objectName, const QString& title, const QString& labelName,
                             QWidget* parent)
    : QFrame(parent), title_(title) {
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* icon = new PlainLabel(title, this);
    QPalette ip = icon->palette();
    ip.setColor(QPalette::WindowText, QColor(0xC0, 0x80, 0x00));
    icon->setPalette(ip);
    // Placeholder name, replaced when the figures name a champion.
    name_ = new PlainLabel(QStringLiteral("空缺"), this);
    name_->setObjectName(labelName);
    layout->addWidget(icon);
    layout->addWidget(name_);
    hide();
}

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    // Shares of the window's width; the panels never push the window wider than it is.
    const int stretch[6] = {15, 20, 20, 10, 18, 17};
    for (int i = 0; i < 6; ++i) {
        auto* label = new ClickLabel(this);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Ignored drops the size hint, so a long text cannot force the bar, and with it the
        // window, wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        addPermanentWidget(label, stretch[i]);
        // Panel numbers start at 1 while the array starts at 0; Index() does the reverse. Every
        // panel reports its clicks, and the receiver picks the ones it acts on.
        connect(label, &ClickLabel::clicked, this,
                [this, i] { emit panelClicked(static_cast<Panel>(i + 1)); });
        panels_[i] = label;
    }
    panel(Panel::MakerSite)->setCursor(Qt::PointingHandCursor);
    panel(Panel::MakerSite)->setFocusPolicy(Qt::StrongFocus);
    linkHealth_ = new LiveLabel(this);
    linkHealth_->setObjectName(QStringLiteral("LinkHealth"));
    linkHealth_->hide();
    addPermanentWidget(linkHealth_);
}

void StatusPanels::setLinkHealth(const QString& text, const QString& shortText, bool announce) {
    linkText_ = text;
    linkShortText_ = shortText;
    // Held until FitWidths passes it on, since the label's text is written there and not here.
    announceLink_ = announce;
    linkHealth_->setVisible(!text.isEmpty());
    FitWidths();
}

void StatusPanels::setPanelText(Panel panel, const QString& text) {
    const int i = Index(panel);
    ClickLabel* label = panels_.at(i);
    // An unchanged text costs no new measuring of the whole bar and leaves the tooltip alone.
    if (label->text() == text) {
        return;
    }
    label->setText(text);
    ShowToolTip(i);
    FitWidths();
}

QString StatusPanels::panelText(Panel panel) const {
    return panels_.at(Index(panel))->text();
}

void StatusPanels::setPanelNote(Panel panel, const QString& note) {
    const int i = Index(panel);
    notes_.at(i) = note;
    ShowToolTip(i);
}

void StatusPanels::ShowToolTip(int index) {
    const QString text = panels_[index]->text();
    const QString& note = notes_[index];
    SetPlainToolTip(panels_[index], note.isEmpty() ? text : text + QLatin1Char('\n') + note);
}

void StatusPanels::setPanelWidths(const std::array<int, 6>& pixels) {
    // Kept so that later text changes and resizes can refit without asking the window again.
    shares_ = pixels;
    FitWidths();
}

void StatusPanels::resizeEvent(QResizeEvent* e) {
    QStatusBar::resizeEvent(e);
    FitWidths();
}

namespace {

// The bar's font steps down in half points to this size at the least, on a narrow screen.
constexpr double kLeastPointSize = 8.5;
constexpr int kBarEdges = 10, kItemSpacing = 6;

// A text in a sunken panel: the text, the frame, the margin and the indent a framed label keeps
// (half an x) on both sides, and a little air.
int PanelNeed(const QFontMetrics& fm, const QLabel& label, const QString& text) {
    const int indent = label.indent() >= 0      ? label.indent()
                       : label.frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2
                                                : 0;
    // For example, a 100 px text with frame 1, margin 0 and indent 4 needs 100 + 2 * 5 + 4 = 114
    // px.
    return fm.horizontalAdvance(text) + 2 * (label.frameWidth() + label.margin() + indent) + 4;
}

}  // namespace

void StatusPanels::FitWidths() {
    // The link label is created after the six panels, so once it exists the panels can be used
    // too.
    if (!linkHealth_) {
        return;  // still being built
    }
    std::vector<QFont> fonts;
    // Largest first, the order FitStatusBar expects: a 10.5 point bar tries 10.5, 10, 9.5, 9 and
    // 8.5.
    for (double size = font().pointSizeF(); size >= kLeastPointSize; size -= 0.5) {
        QFont f = font();
        f.setPointSizeF(size);
        fonts.push_back(f);
    }
    std::vector<workspace::StatusBarNeeds> bySize;
    for (const QFont& f : fonts) {
        const QFontMetrics fm(f);
        workspace::StatusBarNeeds needs;
        for (int i = 0; i < 6; ++i) {
            needs.panels[i] = PanelNeed(fm, *panels_[i], panels_[i]->text());
        }
        // With no link text both countdown needs stay 0, which tells the rules that the link is
        // up.
        if (!linkText_.isEmpty()) {
            needs.countdown = PanelNeed(fm, *linkHealth_, linkText_);
            needs.shortCountdown = PanelNeed(fm, *linkHealth_, linkShortText_);
        }
        // Entries run parallel to fonts, so the index that comes back picks both the font and its
        // measurements.
        bySize.push_back(needs);
    }
    // QStatusBar keeps its items 6 px apart between edges of a few pixels; that room is not the texts'.
    const int items = 6 + (linkText_.isEmpty() ? 0 : 1);
    // A bar 1000 px wide leaves 1000 - 10 - 36 = 954 px for six items, and 948 px when the
    // countdown makes a seventh.
    const int room = contentsRect().width() - kBarEdges - kItemSpacing * items;
    const workspace::StatusBarFit fit = workspace::FitStatusBar(bySize, shares_, room);
    const QFont& chosen = fonts.at(fit.size);
    for (int i = 0; i < 6; ++i) {
        panels_[i]->setFont(chosen);
        // A maximum width may not be negative, so anything below zero is held at 0.
        panels_[i]->setMaximumWidth(qMax(0, fit.widths[i]));
    }
    linkHealth_->setFont(chosen);
    // The exchange clears the flag as it is read: one request announces once, and refits caused by
    // a resize or another panel's text stay silent.
    linkHealth_->setLiveText(fit.shortCountdown ? linkShortText_ : linkText_,
                             std::exchange(announceLink_, false));
    // The countdown keeps the width it was given: the layout may not squeeze it below its text.
    const workspace::StatusBarNeeds& needs = bySize.at(fit.size);
    linkHealth_->setFixedWidth(fit.shortCountdown ? needs.shortCountdown : needs.countdown);
}

}  // namespace q5
