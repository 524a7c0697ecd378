#pragma once
// The lock screen: only the signed-in agent's password, or quitting the program, closes it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/session/PasswordDialogs.h"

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

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
