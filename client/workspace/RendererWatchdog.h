#pragma once
// Keeps every page's renderer process within a bound of resident memory: a page that grows
// without end (a CRM page that keeps adding what it never lets go) would take the whole machine.
// A renderer beyond the bound is ended; its pages are reported once the engine says they are gone.
//
//   tick (every interval) --> resident memory of each page's renderer (/proc/PID/status, VmRSS)
//   beyond the bound --> SIGKILL, the pages marked --> renderProcessTerminated --> pageEnded

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

namespace q5 {

// Resident memory of a process in KiB (VmRSS), -1 when it cannot be read.
qint64 ResidentKiB(qint64 pid);

class RendererWatchdog : public QObject {
    Q_OBJECT
  public:
    // boundMiB 0: no bound, nothing is watched.
    RendererWatchdog(qint64 boundMiB, int intervalMs, QObject* parent = nullptr);

    void Watch(QWebEnginePage* page);
    qint64 boundMiB() const { return boundMiB_; }

  signals:
    // The page's renderer used residentMiB and was ended; the page shows nothing now.
    void pageEnded(QWebEnginePage* page, qint64 residentMiB);

  private:
    void Check();
    void EndRenderer(qint64 pid, qint64 residentMiB);
    void OnTerminated(QWebEnginePage* page);

    const qint64 boundMiB_;
    QTimer timer_;
    QList<QPointer<QWebEnginePage>> pages_;
    QHash<QWebEnginePage*, qint64> ending_;  // pages of an ended renderer -> its memory, in MiB
};

}  // namespace q5
