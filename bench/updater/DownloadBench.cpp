// Download time of upgrade beside curl, both fetching the same program file (50 and 200 MiB) from
// a server on 127.0.0.1 in the same run. upgrade runs its real window (offscreen) with the
// progress label refreshing every 50 ms (ten times its usual rate, so that a sub-second
// download still shows whether the label keeps up), and puts the program in place with every
// check: length, program type, checksum request, sync and rename. curl only writes its file; a
// second anchor adds the sync of curl's file, which upgrade cannot leave out.
#include <httplib.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "updater/ClientStarter.h"
#include "updater/Form1.h"

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
constexpr qsizetype kFileSizes[] = {50 * kMiB, 200 * kMiB};
constexpr int kRounds = 5;
constexpr auto kLabelInterval = std::chrono::milliseconds(50);

class NoStart : public upgrade::ClientStarter {
  public:
    bool start(const QString&) override { return true; }
};

std::string programImage(qsizetype size) {
    QFile self("/proc/self/exe");
    self.open(QIODevice::ReadOnly);
    std::string image = self.read(64).toStdString();
    std::mt19937 random(7);
    image.reserve(static_cast<size_t>(size));
    while (image.size() < static_cast<size_t>(size))
        image.push_back(static_cast<char>(random()));
    return image;
}

double seconds(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e9;
}

struct CurlRun {
    double written = 0;  // curl's own time
    double synced = 0;   // and the sync of its file after it
};

CurlRun curlRun(const QString& url, const QString& out, qsizetype size) {
    QFile::remove(out);
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"-s", "-f", "-o", out, url});
    curl.waitForFinished(-1);
    CurlRun run;
    run.written = seconds(clock);
    QFile file(out);
    if (curl.exitCode() != 0 || file.size() != size || !file.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "curl failed\n");
    ::fsync(file.handle());
    run.synced = seconds(clock);
    return run;
}

struct UpgradeRun {
    double body = 0;   // click to the last block written
    double total = 0;  // click to the program renamed into place
    int labelRefreshes = 0;
    double longestGap = 0;  // between two label refreshes while the body streams in
    QStringList labels;
};

UpgradeRun upgradeRun(const QString& folder, qsizetype size) {
    QFile::remove(folder + "q5.bak");
    NoStart starter;
    upgrade::Form1Setup setup;
    setup.programFolder = folder;
    setup.starter = &starter;
    setup.labelInterval = kLabelInterval;
    upgrade::Form1 form(setup);
    form.show();

    UpgradeRun run;
    QElapsedTimer clock;
    bool finished = false;
    QObject::connect(&form.programUpdate(), &upgrade::ProgramUpdate::blockWritten, [&](qint32 done, qint32) {
        if (done == size)
            run.body = seconds(clock);
    });
    QObject::connect(&form.programUpdate(), &upgrade::ProgramUpdate::finished,
                     [&](auto outcome, const QString&) {
                         run.total = seconds(clock);
                         finished = true;
                         if (outcome != upgrade::ProgramUpdate::Outcome::Installed)
                             std::fprintf(stderr, "upgrade failed\n");
                     });
    double lastTick = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, [&] {
        if (finished || form.programUpdate().state() != upgrade::ProgramUpdate::State::Writing)
            return;
        const double now = seconds(clock);
        if (run.labelRefreshes > 0)
            run.longestGap = std::max(run.longestGap, now - lastTick);
        lastTick = now;
        ++run.labelRefreshes;
        run.labels.append(form.Label1->text());
    });
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    answer.start(5);

    clock.start();
    form.cmdGET->click();
    while (!finished || form.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(httplib::Server& server, const QString& folder, const QString& url, qsizetype size) {
    const std::string image = programImage(size);
    server.Get("/upgrade/q5", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(image, "application/octet-stream");
    });
    std::vector<double> curlTimes, curlSyncedTimes, bodyTimes, totalTimes;
    UpgradeRun last;
    for (int round = 0; round < kRounds; ++round) {
        const CurlRun curl = curlRun(url, folder + "curl.out", size);
        curlTimes.push_back(curl.written);
        curlSyncedTimes.push_back(curl.synced);
        last = upgradeRun(folder, size);
        bodyTimes.push_back(last.body);
        totalTimes.push_back(last.total);
    }
    QFile::remove(folder + "curl.out");

    const double curl = median(curlTimes);
    const double curlSynced = median(curlSyncedTimes);
    const double body = median(bodyTimes);
    const double total = median(totalTimes);
    const double mb = static_cast<double>(size) / kMiB;
    std::printf("file: %.0f MiB over 127.0.0.1, median of %d rounds\n", mb, kRounds);
    std::printf("  curl:                      %.3f s  %7.1f MiB/s\n", curl, mb / curl);
    std::printf("  curl, then sync its file:  %.3f s\n", curlSynced);
    std::printf("  upgrade, body written:     %.3f s  %7.1f MiB/s  %.2fx curl's time\n", body, mb / body,
                body / curl);
    std::printf("  upgrade, program in place: %.3f s  %7.1f MiB/s  %.2fx curl's time, %.2fx curl and sync\n",
                total, mb / total, total / curl, total / curlSynced);
    std::printf("  label every %lld ms during the last download: %d refreshes, longest gap %.0f ms\n",
                static_cast<long long>(kLabelInterval.count()), last.labelRefreshes, last.longestGap * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");
    // The benchmark serves no checksum: keep the updater's note about it out of the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtInfoMsg && !text.contains("propagateSizeHints"))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QFile config(folder + "config.ini");
    config.open(QIODevice::WriteOnly);
    config.write(QString("1\r\n2\r\n3\r\n4\r\nserverIP:127.0.0.1\r\nserverPort:%1\r\nprotocol:http\r\n")
                     .arg(port)
                     .toLatin1());
    config.close();
    const QString url = QString("http://127.0.0.1:%1/upgrade/q5").arg(port);
    for (const qsizetype size : kFileSizes)
        measure(server, folder, url, size);
    server.stop();
    listener.join();
    return 0;
}
