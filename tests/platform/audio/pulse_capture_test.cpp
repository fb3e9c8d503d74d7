#include "platform/audio/pulse_audio.h"
#include "platform/mci/waveaudio_device.h"

#include "tests/platform/audio/pulse_daemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using testing_support::PulseDaemon;

class PulseTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(daemon_.ok()) << daemon_.error().toStdString(); }
    PulseDaemon daemon_;
};

TEST_F(PulseTest, ListsSourcesWithMonitorsAndFindsTheDefaultOutput) {
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    std::vector<platform::AudioSource> sources;
    ASSERT_TRUE(client->listSources(&sources, &error)) << error.toStdString();
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
        return s.name == QLatin1String("zv_null.monitor");
    });
    ASSERT_NE(monitor, sources.end());
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_FALSE(monitor->description.isEmpty());
    platform::DefaultSink sink;
    ASSERT_TRUE(client->defaultSink(&sink, &error)) << error.toStdString();
    EXPECT_EQ(sink.name, QStringLiteral("zv_null"));
    EXPECT_EQ(sink.monitorSource, QStringLiteral("zv_null.monitor"));
    EXPECT_EQ(platform::countCaptureSources(), static_cast<int>(sources.size()));
}

TEST_F(PulseTest, DeliversWholeFramesOfTheToneOffTheCallingThread) {
    ASSERT_TRUE(daemon_.playTone(1000, 10));
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    std::mutex mutex;
    QByteArray captured;
    std::atomic<bool> onCaller{false};
    bool wholeFrames = true;
    const auto caller = QThread::currentThread();
    auto stream = client->record(
        QStringLiteral("zv_null.monitor"), 1, 16000, 50,
        [&](const char* data, std::size_t bytes) {
            onCaller = onCaller || QThread::currentThread() == caller;
            const std::lock_guard lock(mutex);
            wholeFrames = wholeFrames && bytes % 2 == 0;
            captured.append(data, static_cast<int>(bytes));
        },
        &error);
    ASSERT_TRUE(stream) << error.toStdString();
    QThread::msleep(1000);
    EXPECT_FALSE(stream->failed());
    stream->drain(3000);
    stream.reset();
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(onCaller);
    EXPECT_TRUE(wholeFrames);
    EXPECT_GT(captured.size(), 16000 * 2 * 8 / 10);
    EXPECT_GT(testing_support::toneShare(captured.right(16000), 1, 16000, 1000), 0.8);
}

TEST(PulseUnreachable, FailsClearlyInsteadOfWaiting) {
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("silent"))));
    const bool hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    const QByteArray before = qgetenv("PULSE_SERVER");
    QString error;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 2000, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(platform::countCaptureSources(), 0);
    // A server that takes the connection and never answers ends at the time limit.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(silent.fullServerName()));
    error.clear();
    EXPECT_FALSE(platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 500, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("did not answer"))) << error.toStdString();

    platform::MciSession mci;
    platform::registerWaveAudio(mci);
    EXPECT_EQ(mci.mciSendString(QStringLiteral("open new type waveaudio alias rec")),
              platform::MciErrWaveInputUnavailable);
    if (hadServer) {
        qputenv("PULSE_SERVER", before);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

// Records the tone the null output plays through the command strings, for about two seconds,
// and saves it into a folder whose name has blanks.
void recordTone(const QString& folder, int rate) {
    platform::MciSession mci;
    platform::WaveAudioOptions options;
    options.tempFolder = folder;
    platform::registerWaveAudio(mci, options);
    ASSERT_EQ(mci.mciSendString(QStringLiteral("open new type waveaudio alias tone")), 0u);
    for (const QString& command : QStringList{
             QStringLiteral("set tone time format ms"), QStringLiteral("set tone format tag pcm"),
             QStringLiteral("set tone channels 2"),
             QStringLiteral("set tone samplespersec ") + QString::number(rate),
             QStringLiteral("set tone bitspersample 16"), QStringLiteral("set tone alignment 4")}) {
        ASSERT_EQ(mci.mciSendString(command), 0u) << command.toStdString();
    }
    ASSERT_EQ(mci.mciSendString(QStringLiteral("record tone")), 0u);
    QElapsedTimer elapsed;
    elapsed.start();
    QThread::msleep(2000);
    const double seconds = elapsed.elapsed() / 1000.0;
    ASSERT_EQ(mci.mciSendString(QStringLiteral("stop tone")), 0u);
    QString length;
    ASSERT_EQ(mci.mciSendString(QStringLiteral("status tone length"), &length), 0u);
    const QString target = folder + QStringLiteral("/tone take.wav");
    ASSERT_EQ(mci.mciSendString(QStringLiteral("save tone ") + platform::mciQuote(target)), 0u);
    ASSERT_EQ(mci.mciSendString(QStringLiteral("close tone")), 0u);

    const double recorded = testing_support::expectToneWave(target, rate, seconds);
    EXPECT_NEAR(length.toDouble() / 1000, recorded, 0.002);
}

TEST_F(PulseTest, RecordsTheToneTheOutputPlaysThroughTheCommandStrings) {
    ASSERT_TRUE(daemon_.playTone(1000, 10));
    QTemporaryDir dir;
    recordTone(dir.path(), 48000);
}

TEST_F(PulseTest, RecordsAndSavesIntoAFolderWhoseNameHasBlanks) {
    ASSERT_TRUE(daemon_.playTone(1000, 10));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("My Radio Folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    recordTone(folder, 22050);
}

// Collects what a capture delivers on the client's thread.
struct Collected {
    std::mutex mutex;
    QByteArray data;

    platform::CaptureConsumer consumer() {
        return [this](const char* bytes, std::size_t n) {
            const std::lock_guard lock(mutex);
            data.append(bytes, static_cast<qsizetype>(n));
        };
    }
    qsizetype size() {
        const std::lock_guard lock(mutex);
        return data.size();
    }
};

template <class Done>
bool waitUntil(int ms, Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QThread::msleep(20);
    }
    return done();
}

// A server restarted in the middle of a recording left the rest of it silent: nothing connected
// again. Runs against the private daemon, or against the server in ZORVITA_TEST_PULSE_SERVER
// restarted by ZORVITA_TEST_PULSE_RESTART.
TEST_F(PulseTest, ACaptureComesBackAfterTheServerRestartsAndOnlyTheGapIsSilence) {
    if (daemon_.external() && qEnvironmentVariableIsEmpty("ZORVITA_TEST_PULSE_RESTART")) {
        GTEST_SKIP() << "no restart command for the existing server";
    }
    constexpr int kRate = 44100;
    constexpr int kSecond = kRate * 4;
    ASSERT_TRUE(daemon_.playTone(1000, 60));
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    Collected got;
    QElapsedTimer clock;
    clock.start();
    auto stream =
        client->record(QStringLiteral("zv_null.monitor"), 2, kRate, 250, got.consumer(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    ASSERT_TRUE(waitUntil(10000, [&] { return got.size() >= kSecond; }));

    ASSERT_TRUE(daemon_.restart(500)) << daemon_.error().toStdString();
    ASSERT_TRUE(daemon_.playTone(1000, 60));
    ASSERT_TRUE(waitUntil(15000, [&] { return stream->reconnections() == 1; }));
    const qsizetype atReconnection = got.size();
    ASSERT_TRUE(waitUntil(10000, [&] { return got.size() >= atReconnection + kSecond; }))
        << "the capture goes on after the restart";
    // The time it ran is the time until the stop; the drain only fetches what the monitor still
    // held back of it.
    const double ran = clock.elapsed() / 1000.0;
    stream->drain(3000);
    EXPECT_FALSE(stream->failed());
    stream.reset();

    const QByteArray all = got.data;
    // The gap is paid in silence, so the recording is as long as the time it ran.
    EXPECT_NEAR(all.size() / double(kSecond), ran, 0.1 * ran);
    EXPECT_GT(testing_support::toneShare(all.right(kSecond / 2), 2, kRate, 1000), 0.8)
        << "the tone after the restart";
    EXPECT_GT(
        testing_support::toneShare(all.left(kSecond / 2 * 2).right(kSecond / 2), 2, kRate, 1000),
        0.8)
        << "the tone before it";
    // Somewhere between them a stretch of silence as long as the server was away (at least
    // its half second down).
    const auto* samples = reinterpret_cast<const qint16*>(all.constData());
    const qsizetype frames = all.size() / 4;
    qsizetype run = 0;
    qsizetype longest = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        run = samples[2 * i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, kRate / 2);
}

// A player with its default buffer (as most have) makes the output feed its monitor about two
// seconds at a time: the stop waits for the piece that holds the last moments instead of paying
// them in silence.
TEST_F(PulseTest, TheEndOfTheSoundIsKeptWhenTheOutputFeedsItsMonitorInLongPieces) {
    constexpr int kRate = 44100;
    constexpr int kSecond = kRate * 4;
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    ASSERT_TRUE(daemon_.playTone(1000, 30, 0));
    Collected got;
    QElapsedTimer clock;
    clock.start();
    auto stream =
        client->record(QStringLiteral("zv_null.monitor"), 2, kRate, 250, got.consumer(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    QThread::msleep(5000);
    const double ran = clock.elapsed() / 1000.0;
    // While it waits, the thread does what it was given (a window's thread repaints).
    int pauses = 0;
    platform::setWhileStopping([&] { ++pauses; });
    const qsizetype beforeTheStop = got.size();
    stream->drain(3000);
    platform::setWhileStopping(nullptr);
    stream.reset();
    const QByteArray all = got.data;
    if (all.size() > beforeTheStop) {
        EXPECT_GT(pauses, 0) << "the tail came while the stop waited";
    }
    EXPECT_NEAR(all.size() / double(kSecond), ran, 0.3);
    // The last half second before the final tenth holds the tone.
    ASSERT_GT(all.size(), kSecond);
    const QByteArray end = all.mid(all.size() - kSecond * 6 / 10, kSecond / 2);
    EXPECT_GT(testing_support::toneShare(end, 2, kRate, 1000), 0.8);
}

// A station that drops leaves the output with nothing to play. PipeWire's monitor then hands over
// nothing at all, which cut the gap out of the recording instead of keeping it as silence.
TEST_F(PulseTest, WhileNothingPlaysTheMonitorIsRecordedAsSilenceForTheTimeItLasts) {
    constexpr int kRate = 44100;
    constexpr int kSecond = kRate * 4;
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    Collected got;
    QElapsedTimer clock;
    clock.start();
    auto stream =
        client->record(QStringLiteral("zv_null.monitor"), 2, kRate, 250, got.consumer(), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    ASSERT_TRUE(daemon_.playTone(1000, 1));
    // The tone ends and nothing plays for longer than a stall takes to notice.
    QThread::msleep(6000);
    const double ran = clock.elapsed() / 1000.0;
    // The stall is paid while the recording runs, not only when it stops.
    EXPECT_GT(got.size() / double(kSecond), ran - 3.5);
    stream->drain(3000);
    stream.reset();
    const QByteArray all = got.data;
    EXPECT_NEAR(all.size() / double(kSecond), ran, 0.1 * ran);
    const QByteArray tail = all.right(kSecond);
    EXPECT_EQ(tail.count('\0'), tail.size()) << "the last second is silence";
}

TEST_F(PulseTest, ACaptureWhoseServerDoesNotComeBackEndsWithItsReason) {
    if (daemon_.external()) {
        GTEST_SKIP() << "an existing server is never stopped";
    }
    QString error;
    const auto client = platform::PulseClient::connect(QStringLiteral("ZorvitaTest"), 5000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    Collected got;
    auto stream = client->record(QStringLiteral("zv_null.monitor"), 2, 44100, 250, got.consumer(),
                                 &error, 2000);
    ASSERT_TRUE(stream) << error.toStdString();
    ASSERT_TRUE(daemon_.stop());
    ASSERT_TRUE(waitUntil(20000, [&] { return stream->failed(); }));
    EXPECT_EQ(stream->failure(),
              QStringLiteral("The sound server went away and was not back within 2 seconds."));
    EXPECT_EQ(stream->reconnections(), 0);
}

}  // namespace
