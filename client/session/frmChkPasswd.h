#pragma once
// The lock screen: only the signed-in agent's password, or quitting the program, closes it. While
// it is up it covers every other window of the program; neither the window manager (its close box,
// Alt+F4, minimising) nor Esc takes it away.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "client/session/PasswordDialogs.h"

namespace q5 {
class WorkstationCover;
}

class frmChkPasswd : public q5::BackgroundDialog {
    Q_OBJECT
  public:
    explicit frmChkPasswd(QWidget* parent = nullptr);
    ~frmChkPasswd() override;

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QPushButton* Command1;
    QPushButton* Command2;

    void Unlock();
    void Quit();

    // Closes only once the password was right or the agent chose to quit.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    enum class Way { Locked, Unlocked, Quitting };

    Way way_ = Way::Locked;
    std::unique_ptr<q5::WorkstationCover> cover_;
};
