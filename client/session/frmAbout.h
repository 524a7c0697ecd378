#pragma once
// The About box, with the on-demand version check.

#include <QLabel>
#include <QPushButton>

#include "client/session/PasswordDialogs.h"

class frmAbout : public q5::BackgroundDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* lblMaker;
    QLabel* lblTel;
    QLabel* lblSite;
    QPushButton* Command2;
    QPushButton* Command1;

    void CheckVersion();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
