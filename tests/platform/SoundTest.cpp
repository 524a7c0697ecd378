// The keypad's sound played on a real sound server (PulseAudio with a null sink, on a socket of this
// test's own), with nothing on the PATH: the sound comes through the client's own libraries, not
// through a player program that the package does not depend on.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "client/platform/Sound.h"

namespace {

constexpr int kRate = 44100;

// A 16-bit mono PCM wave file: `ms` of a 1 kHz tone at half scale.
QByteArray ToneWave(int ms) {
    QByteArray samples;
    for (int i = 0; i < kRate * ms / 1000; ++i) {
        const auto s = static_cast<qint16>(16000 * std::sin(2 * M_PI * 1000 * i / kRate));
        samples.append(reinterpret_cast<const char*>(&s), 2);
    }
    auto le32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    auto le16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
           le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
}

// The loudest sample of raw 16-bit audio.
int Peak(const QByteArray& raw) {
    int peak = 0;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(qFromLittleEndian<qint16>(raw.constData() + i))));
    return peak;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (pulseaudio.isEmpty() || parec.isEmpty())
            GTEST_SKIP() << "pulseaudio or parec is not installed (scripts/setup installs them)";
        ASSERT_TRUE(dir.isValid());
        socket = dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(
            pulseaudio,
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=q5test")});
        ASSERT_TRUE(PumpUntil([&] { return QFile::exists(socket); }, 10000))
            << "the sound server did not start";
        // The client finds the server as a desktop session's programs do; no player on the PATH.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PATH", dir.filePath(QStringLiteral("no-programs")).toUtf8());
        qputenv("Q5_PROGRAM_DIR", dir.path().toUtf8());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bmp")));
    }

    void TearDown() override {
        for (QProcess* p : {&recorder, &server}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // Records what reaches the null sink from now on.
    void StartRecording() {
        recorder.start(
            parec, {QStringLiteral("--server=unix:") + socket, QStringLiteral("--device=q5test.monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=20")});
        ASSERT_TRUE(recorder.waitForStarted(5000));
    }
    int HeardPeak() {
        heard += recorder.readAllStandardOutput();
        return Peak(heard);
    }

    QTemporaryDir dir;
    QString pulseaudio;
    QString parec;
    QString socket;
    QProcess server;
    QProcess recorder;
    QByteArray heard;
};

TEST_F(SoundTest, TheKeypadSoundReachesTheSoundServer) {
    QFile wav(dir.filePath(QStringLiteral("Bmp/beep.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(ToneWave(300));
    wav.close();
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    // Silence first: what the null sink carries before the sound is not mistaken for it.
    PumpUntil([] { return false; }, 300);
    EXPECT_LT(HeardPeak(), 100);

    q5::DesktopSound sound;
    ASSERT_TRUE(sound.Play(QStringLiteral("Bmp/beep.wav")));
    EXPECT_TRUE(PumpUntil([&] { return HeardPeak() > 8000; }, 10000))
        << "loudest sample heard: " << HeardPeak() << " in " << heard.size() / 2 << " samples";

    // A second key plays the same sound again, once the first has ended.
    PumpUntil([] { return false; }, 500);
    HeardPeak();
    heard.clear();
    ASSERT_TRUE(sound.Play(QStringLiteral("Bmp/beep.wav")));
    EXPECT_TRUE(PumpUntil([&] { return HeardPeak() > 8000; }, 10000)) << "the second key was not heard";
}

}  // namespace

// The application on main's stack, as in q5: it takes its sound effects with it before Qt
// Multimedia's own statics go.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
