/*
 * Polls the renderer processes of the watched pages and kills one whose resident memory passes the
 * bound. Check() measures each process once a tick, EndRenderer() marks its pages in ending_ and
 * then sends the signal, and OnTerminated() turns a mark into pageEnded. The mark is what sets
 * these endings apart from a renderer that stopped by itself.
 */
#include "client/workspace/RendererWatchdog.h"

#include <signal.h>

#include <QFile>
#include <QSet>

#include "base/qt/WebOrigin.h"

namespace q5 {

qint64 ResidentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        bool ok = false;
        // The six characters of the tag go first: "VmRSS: 2048 kB" leaves "2048 kB", whose first
        // word gives 2048.
        const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib : -1;
    }
    return -1;
}

RendererWatchdog::RendererWatchdog(qint64 boundMiB, int intervalMs, QObject* parent)
    : QObject(parent), boundMiB_(boundMiB) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &RendererWatchdog::Check);
}

void RendererWatchdog::Watch(QWebEnginePage* page) {
    if (boundMiB_ <= 0)
        return;
    pages_.append(page);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] { OnTerminated(page); });
    // ending_ is keyed by bare pointer, so a page that dies before its report must take its mark
    // with it, or a new page at the same address could inherit it.
    connect(page, &QObject::destroyed, this, [this, page] { ending_.remove(page); });
    if (!timer_.isActive())
        timer_.start();
}

void RendererWatchdog::Check() {
    // A QPointer turns null when its page is deleted; such entries go first because the loops call
    // through the pointer.
    pages_.removeAll(nullptr);
    QSet<qint64> checked;
    for (const QPointer<QWebEnginePage>& page : pages_) {
        const qint64 pid = page->renderProcessPid();
        if (pid <= 0 || checked.contains(pid))
            continue;  // several pages may share one renderer
        checked.insert(pid);
        const qint64 kib = ResidentKiB(pid);
        // With a bound of 500 the limit is 512000 KiB; the -1 of an unreadable process does not
        // pass it.
        if (kib > boundMiB_ * 1024)
            EndRenderer(pid, kib / 1024);
    }
}

void RendererWatchdog::EndRenderer(qint64 pid, qint64 residentMiB) {
    for (const QPointer<QWebEnginePage>& page : pages_) {
        if (page->renderProcessPid() != pid)
            continue;
        ending_.insert(page, residentMiB);
        qWarning("q5: the page %s took %lld MiB (more than %lld MiB): its renderer (pid %lld) is ended",
                 qPrintable(base::LoggedAddress(page->url())), residentMiB, boundMiB_, pid);
    }
    // The engine's own renderer, a child of this program's; a page busy growing may not take a
    // gentler signal in time.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void RendererWatchdog::OnTerminated(QWebEnginePage* page) {
    const auto it = ending_.find(page);
    if (it == ending_.end())
        return;  // a renderer that ended by itself: the engine's business
    const qint64 residentMiB = it.value();
    ending_.erase(it);
    emit pageEnded(page, residentMiB);
}

}  // namespace q5
