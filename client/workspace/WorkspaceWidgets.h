#pragma once
// The smaller pieces of the main window: the dial keypad, the notice boxes, the champion badges
// and the six-panel status bar.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <array>
#include <functional>

#include "client/platform/LiveLabel.h"
#include "client/platform/PlainText.h"

class QLineEdit;
class QPushButton;

namespace q5 {

class PictureButton;

// Frame1: twelve keys that append to the number box, and dial, close and clear. beepFile is
// relative to the program folder.
class DialKeypad : public QFrame {
    Q_OBJECT
  public:
    DialKeypad(QLineEdit* numberBox, const QString& beepFile, QWidget* parent = nullptr);
    // Where a key goes before the number box: true when `line` took it (a tone in the call).
    void SetLine(std::function<bool(const QString& key)> line) { line_ = std::move(line); }

    QPushButton* key(int i) const { return keys_.at(i); }
    PictureButton* dialKey() const { return command2_; }
    PictureButton* closeKey() const { return command3_; }
    QPushButton* clearKey() const { return command4_; }

  signals:
    void dialRequested();

  private:
    void PressKey(const QString& caption);

    QLineEdit* numberBox_;
    QString beepFile_;
    std::function<bool(const QString&)> line_;
    std::array<QPushButton*, 12> keys_{};
    PictureButton* command2_ = nullptr;
    PictureButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
};

// A label that reports clicks (notice texts, status panels); what it shows is plain text.
class ClickLabel : public PlainLabel {
    Q_OBJECT
  public:
    using PlainLabel::PlainLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Frame(i) with its label lblmsg(i); the label's tag keeps the id its page needs.
class NoticeBox : public QGroupBox {
    Q_OBJECT
  public:
    NoticeBox(int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    ClickLabel* label() const { return label_; }
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

  signals:
    void clicked(int index);

  private:
    int index_;
    ClickLabel* label_;
    QString tag_;
};

// Picture8 / Picture9: the month and week champion with the agent's name.
class ChampionBadge : public QFrame {
    Q_OBJECT
  public:
    ChampionBadge(const QString& objectName, const QString& title, const QString& labelName,
                  QWidget* parent = nullptr);
    QLabel* nameLabel() const { return name_; }
    QString title() const { return title_; }
    // Shown by the figures; once shown it stays, wherever the bar has room for it.
    void setEarned() { earned_ = true; }
    bool earned() const { return earned_; }

  private:
    QString title_;
    QLabel* name_;
    bool earned_ = false;
};

// StatusBar1: the six panels, numbered 1 to 6 as the design numbers them and named by what they
// show, and the link's health beside them while the CTI link is down.
class StatusPanels : public QStatusBar {
    Q_OBJECT
  public:
    enum class Panel {
        Group = 1,     // the agent's group, from the figures
        Account,       // the signed-in job number
        Month,         // this month's figures
        PhoneOrToday,  // the telephone's availability, or today's figures: the later writer wins
        MakerSite,     // the maker's web site; a click opens it
        Clock,
    };

    explicit StatusPanels(QWidget* parent = nullptr);

    // A panel's tooltip holds its whole text, and the note below it when there is one; both are
    // plain text.
    void setPanelText(Panel panel, const QString& text);
    QString panelText(Panel panel) const;
    void setPanelNote(Panel panel, const QString& note);
    ClickLabel* panel(Panel panel) const { return panels_.at(Index(panel)); }
    // Each panel's share of the width; a text that needs more borrows from panels with room.
    void setPanelWidths(const std::array<int, 6>& pixels);
    // The reconnect count while the link is down, in full and short for a narrow bar; an empty text
    // takes the line away. announce: a screen reader is told of the change too.
    void setLinkHealth(const QString& text, const QString& shortText, bool announce);

  signals:
    void panelClicked(Panel panel);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    static int Index(Panel panel) { return static_cast<int>(panel) - 1; }
    // Every text whole where the bar's width allows: the largest font size down to a least one at
    // which all fit, the countdown short before the panels shrink.
    void FitWidths();
    void ShowToolTip(int index);

    std::array<ClickLabel*, 6> panels_{};
    std::array<QString, 6> notes_{};
    std::array<int, 6> shares_{};
    LiveLabel* linkHealth_ = nullptr;
    QString linkText_, linkShortText_;
    bool announceLink_ = false;
};

}  // namespace q5
