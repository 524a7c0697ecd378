#pragma once
// The About box, with the on-demand version check.

#include <QLabel>
#include <QPushButton>
#include <memory>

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

    // Asks the server for the newest version and returns at once; the answer is shown when it
    // comes. The button stays disabled meanwhile.
    void CheckVersion();
    // Closing the box gives up a check still waiting for its answer.
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void VersionAnswered(const QString& answer);

    // Stands for the check while it waits: the request goes when it does.
    std::unique_ptr<QObject> versionCheck_;
};
