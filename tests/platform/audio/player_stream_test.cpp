#include "platform/audio/player_stream.h"

#include "platform/player/mpv_session.h"
#include "tests/platform/audio/pulse_daemon.h"

#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

#include <mutex>

#include <gtest/gtest.h>

namespace {

using testing_support::PulseDaemon;
using testing_support::toneShare;

constexpr int kRate = 44100;

// The media player as the program makes it, playing a generated tone.
std::unique_ptr<platform::MpvSession> playTone(int frequency) {
    auto options = platform::MpvSession::safeDefaults();
    options.emplace_back(QStringLiteral("vid"), QStringLiteral("no"));
    options.emplace_back(QStringLiteral("vo"), QStringLiteral("null"));
    auto mpv = std::make_unique<platform::MpvSession>(options);
    mpv->command({QStringLiteral("loadfile"),
                  QStringLiteral("av://lavfi:sine=f=%1:sample_rate=%2").arg(frequency).arg(kRate)});
    return mpv;
}

// Waits until this process's player has a stream at the server.
bool waitForPlayerStream() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (platform::playerStreamPlaying()) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

struct Captured {
    std::mutex mutex;
    QByteArray pcm;
    platform::CaptureConsumer consumer() {
        return [this](const char* data, std::size_t bytes) {
            const std::lock_guard lock(mutex);
            pcm.append(data, static_cast<qsizetype>(bytes));
        };
    }
    QByteArray take() {
        const std::lock_guard lock(mutex);
        return pcm;
    }
};

double seconds(const QByteArray& stereo) {
    return static_cast<double>(stereo.size()) / 4 / kRate;
}

QByteArray part(const QByteArray& stereo, double from, double to) {
    const qsizetype a = static_cast<qsizetype>(from * kRate) * 4;
    const qsizetype b = static_cast<qsizetype>(to * kRate) * 4;
    return stereo.mid(a, b - a);
}

class PlayerStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pulse_.ok()) << qPrintable(pulse_.error()); }
    PulseDaemon pulse_;
};

TEST(PlayerStreamFinder, TakesTheNewestStreamOfThisProcessUnderThePlayersName) {
    const std::vector<platform::PlaybackStream> streams = {
        {3, 0, QStringLiteral("Zorvita"), 99, {}},
        {4, 0, QStringLiteral("Zorvita start sound"), 7, {}},
        {5, 0, QStringLiteral("Zorvita"), 7, {}},
        {9, 1, QStringLiteral("Zorvita"), 7, {}},
        {12, 0, QStringLiteral("paplay"), 7, {}},
    };
    EXPECT_EQ(platform::findPlayerStream(streams, 7), 3);
    EXPECT_EQ(platform::findPlayerStream(streams, 99), 0);
    EXPECT_EQ(platform::findPlayerStream(streams, 8), -1);
    EXPECT_EQ(platform::findPlayerStream({}, 7), -1);
}

// A server may leave the process id out (PipeWire's pulse server after a restart) or give every
// sandboxed program the same one: the player's mark decides, then the id, then the name alone.
TEST(PlayerStreamFinder, TheMarkDecidesBeforeTheProcessIdAndTheNameAloneIsTheLastResort) {
    const QString mine = QStringLiteral("mark-a");
    const std::vector<platform::PlaybackStream> streams = {
        {3, 0, QStringLiteral("Zorvita"), 7, QStringLiteral("mark-b")},
        {4, 0, QStringLiteral("Zorvita"), 0, mine},
        {5, 0, QStringLiteral("Zorvita start sound"), 0, mine},
        {6, 0, QStringLiteral("Zorvita"), 2, QStringLiteral("mark-b")},
    };
    EXPECT_EQ(platform::findPlayerStream(streams, 7, mine), 1);
    EXPECT_EQ(platform::findPlayerStream(streams, 2, QStringLiteral("mark-c")), -1)
        << "another player's mark is never taken for the process id";
    const std::vector<platform::PlaybackStream> unmarked = {
        {3, 0, QStringLiteral("Zorvita"), 99, {}},
        {8, 0, QStringLiteral("Zorvita"), 0, {}},
        {9, 0, QStringLiteral("Zorvita start sound"), 0, {}}};
    EXPECT_EQ(platform::findPlayerStream(unmarked, 7, mine), 1);
    EXPECT_EQ(platform::findPlayerStream(unmarked, 99, mine), 1) << "the newest of both";
}

TEST_F(PlayerStreamTest, RecordsOnlyThePlayerNotAnotherProgramNorTheOutputVolume) {
    QString error;
    auto capture = platform::PlayerStreamCapture::connect(3000, &error);
    ASSERT_TRUE(capture) << qPrintable(error);
    Captured got;
    // Nothing of this process plays yet; another program's sound is not the player's.
    ASSERT_TRUE(pulse_.playTone(440, 30));
    EXPECT_FALSE(platform::playerStreamPlaying());
    EXPECT_FALSE(capture->start(2, kRate, got.consumer(), &error));

    const auto player = playTone(1000);
    ASSERT_TRUE(waitForPlayerStream());
    // The output muted to nothing: what the player sends is recorded all the same.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"),
                                                          pulse_.sink(), QStringLiteral("0%")}),
              0);
    ASSERT_TRUE(capture->start(2, kRate, got.consumer(), &error)) << qPrintable(error);
    QTest::qWait(2500);
    capture->stop(3000);
    const QByteArray pcm = got.take();
    ASSERT_GT(seconds(pcm), 1.5);
    const QByteArray middle = part(pcm, 0.5, seconds(pcm) - 0.3);
    EXPECT_GT(toneShare(middle, 2, kRate, 1000), 0.8);
    EXPECT_LT(toneShare(middle, 2, kRate, 440), 0.02);
    EXPECT_EQ(capture->streamsFollowed(), 1);

    // Recording again after a pause starts afresh: the pause is not in it.
    QTest::qWait(1000);
    Captured again;
    ASSERT_TRUE(capture->start(2, kRate, again.consumer(), &error)) << qPrintable(error);
    QTest::qWait(1500);
    capture->stop(3000);
    const QByteArray second = again.take();
    EXPECT_GT(seconds(second), 1.0);
    EXPECT_LT(seconds(second), 2.0);
    EXPECT_GT(toneShare(part(second, 0.3, seconds(second) - 0.2), 2, kRate, 1000), 0.8);
}

// The server tells another process id for the player's stream (as a sandbox or a server that
// fills in its own does): the player's mark, which libpulse adds to each connection, finds it.
TEST_F(PlayerStreamTest, FindsThePlayerByItsMarkWhateverProcessIdTheServerGives) {
    const QByteArray before = qgetenv("PULSE_PROP");
    qputenv("PULSE_PROP", "application.process.id=1");
    const auto player = playTone(1000);
    const bool found = waitForPlayerStream();
    qputenv("PULSE_PROP", before);
    ASSERT_TRUE(found);
    QString error;
    auto capture = platform::PlayerStreamCapture::connect(3000, &error);
    ASSERT_TRUE(capture) << qPrintable(error);
    std::vector<platform::PlaybackStream> streams;
    ASSERT_TRUE(capture->listPlaybackStreams(&streams, &error)) << qPrintable(error);
    const int at = platform::findThisPlayersStream(streams);
    ASSERT_GE(at, 0);
    EXPECT_EQ(streams[static_cast<std::size_t>(at)].processId, 1);
    EXPECT_EQ(streams[static_cast<std::size_t>(at)].mark, platform::playerMark());
    Captured got;
    ASSERT_TRUE(capture->start(2, kRate, got.consumer(), &error)) << qPrintable(error);
    QTest::qWait(1500);
    capture->stop(3000);
    EXPECT_GT(toneShare(part(got.take(), 0.3, 1.2), 2, kRate, 1000), 0.8);
}

TEST_F(PlayerStreamTest, FollowsThePlayersNextStreamWithSilenceBetween) {
    QString error;
    auto capture = platform::PlayerStreamCapture::connect(3000, &error);
    ASSERT_TRUE(capture) << qPrintable(error);
    ASSERT_TRUE(pulse_.playTone(440, 30));
    const auto player = playTone(1000);
    ASSERT_TRUE(waitForPlayerStream());
    std::vector<platform::PlaybackStream> before;
    ASSERT_TRUE(capture->listPlaybackStreams(&before, &error));
    const auto first = before[static_cast<std::size_t>(platform::findThisPlayersStream(before))];

    Captured got;
    QElapsedTimer ran;
    ran.start();
    ASSERT_TRUE(capture->start(2, kRate, got.consumer(), &error)) << qPrintable(error);
    QTest::qWait(1500);
    // The station drops: the player's stream goes away and another one comes.
    player->command({QStringLiteral("stop")});
    QTest::qWait(1500);
    player->command({QStringLiteral("loadfile"),
                     QStringLiteral("av://lavfi:sine=f=1000:sample_rate=%1").arg(kRate)});
    ASSERT_TRUE(waitForPlayerStream());
    QTest::qWait(2000);
    capture->stop(3000);
    const double ranSeconds = static_cast<double>(ran.elapsed()) / 1000;

    std::vector<platform::PlaybackStream> after;
    ASSERT_TRUE(capture->listPlaybackStreams(&after, &error));
    EXPECT_NE(after[static_cast<std::size_t>(platform::findThisPlayersStream(after))].index,
              first.index);
    EXPECT_EQ(capture->streamsFollowed(), 2);
    const QByteArray pcm = got.take();
    // The gap is in the recording as time, so its length is the time it ran.
    EXPECT_GT(seconds(pcm), ranSeconds - 1.0);
    EXPECT_LT(seconds(pcm), ranSeconds + 0.5);
    const QByteArray whole = part(pcm, 0.3, seconds(pcm) - 0.3);
    EXPECT_LT(toneShare(whole, 2, kRate, 440), 0.02);
    const QByteArray end = part(pcm, seconds(pcm) - 1.5, seconds(pcm) - 0.3);
    EXPECT_GT(toneShare(end, 2, kRate, 1000), 0.8);
}

// A server restarted in the middle left the rest of the recording silent. The capture connects
// again and follows the player's stream there, the time between paid in silence.
TEST_F(PlayerStreamTest, ComesBackAfterTheServerRestartsAndFollowsThePlayerThere) {
    if (pulse_.external() && qEnvironmentVariableIsEmpty("ZORVITA_TEST_PULSE_RESTART")) {
        GTEST_SKIP() << "no restart command for the existing server";
    }
    QString error;
    auto capture = platform::PlayerStreamCapture::connect(3000, &error);
    ASSERT_TRUE(capture) << qPrintable(error);
    const auto player = playTone(1000);
    ASSERT_TRUE(waitForPlayerStream());
    Captured got;
    QElapsedTimer ran;
    ran.start();
    ASSERT_TRUE(capture->start(2, kRate, got.consumer(), &error)) << qPrintable(error);
    QTest::qWait(1500);
    ASSERT_TRUE(pulse_.restart(500)) << qPrintable(pulse_.error());
    QElapsedTimer t;
    t.start();
    while (capture->reconnections() == 0 && t.elapsed() < 15000) {
        QTest::qWait(50);
    }
    ASSERT_EQ(capture->reconnections(), 1);
    // The player opens its station again, as the player's handlers do after a restart.
    player->command({QStringLiteral("loadfile"),
                     QStringLiteral("av://lavfi:sine=f=1000:sample_rate=%1").arg(kRate)});
    ASSERT_TRUE(waitForPlayerStream());
    t.restart();
    while (capture->streamsFollowed() < 2 && t.elapsed() < 10000) {
        QTest::qWait(50);
    }
    QTest::qWait(2000);
    const double ranSeconds = static_cast<double>(ran.elapsed()) / 1000;
    capture->stop(3000);
    EXPECT_FALSE(capture->failed());
    EXPECT_EQ(capture->streamsFollowed(), 2);
    const QByteArray pcm = got.take();
    EXPECT_GT(seconds(pcm), ranSeconds - 1.0);
    EXPECT_LT(seconds(pcm), ranSeconds + 0.5);
    const QByteArray end = part(pcm, seconds(pcm) - 1.5, seconds(pcm) - 0.3);
    EXPECT_GT(toneShare(end, 2, kRate, 1000), 0.8);
}

TEST_F(PlayerStreamTest, EndsAtTheLossWhenTheServerDoesNotComeBack) {
    if (pulse_.external()) {
        GTEST_SKIP() << "an existing server is never stopped";
    }
    QString error;
    auto capture = platform::PlayerStreamCapture::connect(3000, &error);
    ASSERT_TRUE(capture) << qPrintable(error);
    const auto player = playTone(1000);
    ASSERT_TRUE(waitForPlayerStream());
    Captured got;
    ASSERT_TRUE(capture->start(2, kRate, got.consumer(), &error, 2000)) << qPrintable(error);
    QTest::qWait(1000);
    ASSERT_TRUE(pulse_.stop());
    QElapsedTimer t;
    t.start();
    while (!capture->failed() && t.elapsed() < 20000) {
        QTest::qWait(50);
    }
    ASSERT_TRUE(capture->failed());
    EXPECT_EQ(capture->failure(),
              QStringLiteral("The sound server went away and was not back within 2 seconds."));
    const double atFailure = seconds(got.take());
    QTest::qWait(500);
    capture->stop(3000);
    EXPECT_EQ(seconds(got.take()), atFailure) << "no silence is added after the loss";
    EXPECT_LT(atFailure, 1.5);
}

}  // namespace
