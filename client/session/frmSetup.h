#pragma once
// Lock settings: the idle period before the lock screen, kept in lock.ini.

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

class frmSetup : public QDialog {
    Q_OBJECT
  public:
    explicit frmSetup(QWidget* parent = nullptr);

    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QRadioButton* Option4;
    QRadioButton* Option5;
    QPushButton* Command1;
    QPushButton* Command2;

    void Save();
};

// lock.ini among the agent's settings: the period in minutes and CR LF; no file means never.
namespace q5 {
bool WriteLockIni(int minutes);  // 0 deletes the file
}
