#pragma once
// The smaller pieces of the main window: the dial keypad, the notice boxes, the champion badges
// and the six-panel status bar.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <array>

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

// StatusBar1 with its six panels, numbered 1 to 6 as the design numbers them.
class StatusPanels : public QStatusBar {
    Q_OBJECT
  public:
    explicit StatusPanels(QWidget* parent = nullptr);

    // A panel's tooltip holds its whole text, and the note below it when there is one; both are
    // plain text.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    void setPanelNote(int panel, const QString& note);
    ClickLabel* panel(int panel) const { return panels_.at(panel - 1); }
    // Each panel's share of the width; a text that needs more borrows from panels with room.
    void setPanelWidths(const std::array<int, 6>& pixels);

  signals:
    void panelClicked(int panel);

  private:
    int NeededWidth(int index) const;
    void FitWidths();
    void ShowToolTip(int index);

    std::array<ClickLabel*, 6> panels_{};
    std::array<QString, 6> notes_{};
    std::array<int, 6> shares_{};
    std::array<int, 6> needs_{};
};

}  // namespace q5
