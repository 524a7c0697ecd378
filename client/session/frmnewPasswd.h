#pragma once
// Forces a stronger password after a login with a weak one.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/session/PasswordDialogs.h"

class frmnewPasswd : public q5::BackgroundDialog {
    Q_OBJECT
  public:
    explicit frmnewPasswd(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;

    void Save();

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
