// Download throughput of upgrade beside curl, both fetching the same 50 MB program file from a
// server on 127.0.0.1 in the same run. upgrade runs its real window (offscreen) with the
// progress label refreshing every 50 ms (ten times its usual rate, so that a sub-second
// download still shows whether the label keeps up).
#include <httplib.h>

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

constexpr qsizetype kFileSize = 50 * 1024 * 1024;
constexpr int kRounds = 5;
constexpr auto kLabelInterval = std::chrono::milliseconds(50);

class NoStart : public upgrade::ClientStarter {
  public:
    bool start(const QString&) override { return true; }
};

std::string programImage() {
    QFile self("/proc/self/exe");
    self.open(QIODevice::ReadOnly);
    std::string image = self.read(64).toStdString();
    std::mt19937 random(7);
    image.reserve(kFileSize);
    while (image.size() < static_cast<size_t>(kFileSize))
        image.push_back(static_cast<char>(random()));
    return image;
}

double seconds(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e9;
}

double curlRun(const QString& url, const QString& out) {
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"-s", "-f", "-o", out, url});
    curl.waitForFinished(-1);
    const double elapsed = seconds(clock);
    if (curl.exitCode() != 0 || QFileInfo(out).size() != kFileSize)
        std::fprintf(stderr, "curl failed\n");
    return elapsed;
}

struct UpgradeRun {
    double body = 0;   // click to the last block written
    double total = 0;  // click to the program renamed into place
    int labelRefreshes = 0;
    double longestGap = 0;  // between two label refreshes while the body streams in
    QStringList labels;
};

UpgradeRun upgradeRun(const QString& folder) {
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
        if (done == kFileSize)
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");

    const std::string image = programImage();
    httplib::Server server;
    server.Get("/upgrade/q5", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(image, "application/octet-stream");
    });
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

    std::vector<double> curlTimes, bodyTimes, totalTimes;
    UpgradeRun last;
    for (int round = 0; round < kRounds; ++round) {
        curlTimes.push_back(curlRun(url, folder + "curl.out"));
        last = upgradeRun(folder);
        bodyTimes.push_back(last.body);
        totalTimes.push_back(last.total);
    }
    server.stop();
    listener.join();

    const double mb = kFileSize / (1024.0 * 1024.0);
    const double curlRate = mb / median(curlTimes);
    const double bodyRate = mb / median(bodyTimes);
    const double totalRate = mb / median(totalTimes);
    std::printf("file: %.0f MiB over 127.0.0.1, median of %d rounds\n", mb, kRounds);
    std::printf("curl:                     %8.1f MiB/s (%.3f s)\n", curlRate, median(curlTimes));
    std::printf("upgrade, body written:    %8.1f MiB/s (%.3f s)  %.2fx curl\n", bodyRate, median(bodyTimes),
                bodyRate / curlRate);
    std::printf(
        "upgrade, program in place:%8.1f MiB/s (%.3f s)  %.2fx curl (adds fsync, checksum request, rename)\n",
        totalRate, median(totalTimes), totalRate / curlRate);
    std::printf("label every %lld ms during the last download: %d refreshes, longest gap %.0f ms (%s)\n",
                static_cast<long long>(kLabelInterval.count()), last.labelRefreshes, last.longestGap * 1000,
                qPrintable(last.labels.join(' ')));
    return 0;
}
