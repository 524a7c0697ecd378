#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>

#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"
#include "updater/ProgramUpdate.h"
#include "updater/UpdaterSettings.h"

namespace upgrade {

// What Form1 works with; main() passes the real ones, tests their own folder and observers.
struct Form1Setup {
    QString programFolder;  // with trailing '/'
    ClientEnder* ender = nullptr;
    ClientStarter* starter = nullptr;
    std::chrono::milliseconds labelInterval = std::chrono::milliseconds(500);
};

// The updater window: ends the clients when it opens, downloads the new client program when the
// agent presses the start button, and starts the client again when it closes after a download
// was accepted.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    explicit Form1(const Form1Setup& setup, QWidget* parent = nullptr);

    const QString& programFile() const { return programFile_; }
    ProgramUpdate& programUpdate() { return update_; }

    QProgressBar* ProgressBar1;
    QPushButton* cmdGET;
    QPushButton* Command1;
    QLabel* Label1;
    QTimer* Timer1;

    QString exeName;
    QString downUrl;
    qint32 totalBytes = 0;
    qint32 doneBytes = 0;
    bool isRestart = false;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildWindow();
    void startDownload();
    void refreshLabel();
    void onAccepted(qint32 total);
    void onBlockWritten(qint32 done);
    void onFinished(ProgramUpdate::Outcome outcome, const QString& detail);
    void restartClient();

    QString programFolder_;
    QString programFile_;
    QString configProblem_;
    ClientStarter* starter_;
    ProgramUpdate update_;
    bool closing_ = false;
};

}  // namespace upgrade
