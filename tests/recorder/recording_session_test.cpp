// The advanced recorder's recording session without a window, over the in-memory server: slow
// rates, recordings without sound, captures that end by themselves, a write error during the
// stop's last read, and the converter's time limit.
#include "recorder/RecordingSession.h"
#include "tests/recorder/fake_capture_server.h"
#include "tests/support/temp_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using recorder::RecordingEnd;
using recorder::RecordingOutcome;
using recorder::RecordingSession;
using testing_support::FakeCaptureServer;
using testing_support::TempFolderTest;

platform::CaptureSourceInfo lineSource() {
    platform::CaptureSourceInfo s;
    s.name = QStringLiteral("card.input");
    s.description = QStringLiteral("Built-in Audio");
    s.channels = 2;
    s.volume = platform::CaptureServer::kNormalVolume;
    return s;
}

// Interleaved 16-bit samples of a tone at half scale.
QByteArray tone(int rate, int channels, int frames) {
    QByteArray pcm(frames * channels * 2, '\0');
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(16000 * std::sin(2 * M_PI * 300 * i / rate));
        for (int c = 0; c < channels; ++c) {
            s[i * channels + c] = v;
        }
    }
    return pcm;
}

template <class Done>
bool runUntil(int ms, Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QTest::qWait(10);
    }
    return done();
}

class RecordingSessionTest : public TempFolderTest {
  protected:
    void SetUp() override {
        app_ = path(QStringLiteral("app"));
        ASSERT_TRUE(QDir().mkpath(app_));
        auto server = std::make_unique<FakeCaptureServer>();
        server->sources = {lineSource()};
        server_ = server.get();
        session_ = std::make_unique<RecordingSession>(std::move(server),
                                                      recorder::EncoderWAV::FormatChooser{}, app_);
        QObject::connect(session_.get(), &RecordingSession::ended,
                         [this](const RecordingOutcome& o) { outcomes_.push_back(o); });
        ASSERT_TRUE(session_->capture().SelectDevice(0));
    }

    // The stand-in for Skin.dll: copies the file it is given to the MP3 path, or never ends.
    void converter(const char* body) {
        const QString script = app_ + QStringLiteral("/Skin.dll");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    static constexpr const char* kCopies =
        "#!/bin/sh\np=\"$1\"; p=\"${p#\\\"}\"; p=\"${p%\\\"}\"\ncp \"$p\" \"$p.mp3\"\n";

    RecordingSession::StartResult start(int rate, int channels) {
        intermediate_ = app_ + QStringLiteral("/Recorded_1");
        return session_->start(rate, channels, intermediate_,
                               intermediate_ + QStringLiteral(".mp3"));
    }

    // Hands the capture `bytes` of tone and lets the session take them.
    void push(const QByteArray& pcm) {
        server_->current->push(pcm);
        QTest::qWait(20);
    }

    qint64 dataBytes() const { return QFile(intermediate_).size() - 44; }

    QString app_;
    QString intermediate_;
    FakeCaptureServer* server_ = nullptr;
    std::unique_ptr<RecordingSession> session_;
    std::vector<RecordingOutcome> outcomes_;
};

// At 2000 Hz stereo a buffer of the usual 10240 bytes is more than the writer takes at once (one
// second, 8000 bytes): every buffer was refused and the file kept its header alone.
TEST_F(RecordingSessionTest, SlowRatesWriteEverySample) {
    converter("#!/bin/sh\nexit 3\n");
    for (const int rate : {2000, 4000}) {
        outcomes_.clear();
        ASSERT_EQ(start(rate, 2), RecordingSession::StartResult::Started) << rate;
        EXPECT_LE(server_->capturedWakeBytes, rate * 4) << rate;
        const QByteArray second = tone(std::max(rate, 2), 2, rate);
        for (int i = 0; i < 3; ++i) {
            push(second);
        }
        session_->stop();
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_EQ(outcomes_[0].end, RecordingEnd::Stopped);
        EXPECT_EQ(outcomes_[0].soundBytes, 3 * rate * 4) << rate;
        // The file is in the chosen format (here the default, 44.1 kHz stereo PCM): three
        // seconds of it.
        EXPECT_NEAR(dataBytes() / 176400.0, 3.0, 0.01) << rate;
        EXPECT_TRUE(outcomes_[0].converting);
        ASSERT_TRUE(runUntil(10000, [this] { return !session_->saving(); }));
    }
}

TEST_F(RecordingSessionTest, ARecordingWithoutSoundIsNotConvertedAndLeavesNoFile) {
    converter(kCopies);
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    session_->stop();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].soundBytes, 0);
    EXPECT_FALSE(outcomes_[0].converting);
    EXPECT_FALSE(session_->saving());
    EXPECT_FALSE(QFile::exists(intermediate_));

    outcomes_.clear();
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(QByteArray(17640, '\0'));
    session_->stop();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].silent);
    EXPECT_TRUE(outcomes_[0].converting) << "silence is kept, but told";

    ASSERT_TRUE(runUntil(10000, [this] { return !session_->saving(); }));
    outcomes_.clear();
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(tone(44100, 2, 4410));
    session_->stop();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_FALSE(outcomes_[0].silent);
}

TEST_F(RecordingSessionTest, ACaptureThatEndsByItselfEndsTheRecordingAndKeepsWhatItHad) {
    converter(kCopies);
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(tone(44100, 2, 22050));
    server_->current->fail();
    ASSERT_TRUE(runUntil(5000, [this] { return !outcomes_.empty(); }));
    EXPECT_FALSE(session_->recording());
    EXPECT_EQ(outcomes_[0].end, RecordingEnd::CaptureLost);
    EXPECT_EQ(outcomes_[0].device, QStringLiteral("Built-in Audio"));
    EXPECT_EQ(outcomes_[0].soundBytes, 22050 * 4);
    EXPECT_TRUE(outcomes_[0].converting);
    QSignalSpy saved(session_.get(), &RecordingSession::saved);
    ASSERT_TRUE(runUntil(10000, [&] { return saved.count() == 1; }));

    // The chosen source went away: said as such.
    outcomes_.clear();
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(tone(44100, 2, 4410));
    server_->sources.clear();
    server_->current->fail();
    ASSERT_TRUE(runUntil(5000, [this] { return !outcomes_.empty(); }));
    EXPECT_EQ(outcomes_[0].end, RecordingEnd::SourceGone);
    EXPECT_EQ(outcomes_[0].device, QStringLiteral("Built-in Audio"));
    ASSERT_TRUE(runUntil(10000, [this] { return !session_->saving(); }));

    // And a recording is never started on a source that is gone: the server would record its
    // default source instead.
    EXPECT_EQ(start(44100, 2), RecordingSession::StartResult::NoDevice);
    EXPECT_FALSE(QFile::exists(intermediate_));
}

// The server moves a capture whose source went away onto its default source, so the capture goes
// on: the server's news of the sources ends the recording.
TEST_F(RecordingSessionTest, ASourceThatGoesAwayEndsTheRecordingEvenWhileTheCaptureGoesOn) {
    converter(kCopies);
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(tone(44100, 2, 4410));
    // Other sources coming and going change nothing.
    server_->sourcesChanged();
    ASSERT_FALSE(runUntil(200, [this] { return !outcomes_.empty(); }));
    EXPECT_TRUE(session_->recording());
    server_->sources.clear();
    server_->sourcesChanged();
    ASSERT_TRUE(runUntil(5000, [this] { return !outcomes_.empty(); }));
    EXPECT_EQ(outcomes_[0].end, RecordingEnd::SourceGone);
    EXPECT_EQ(outcomes_[0].soundBytes, 4410 * 4);
    EXPECT_TRUE(outcomes_[0].converting);
    ASSERT_TRUE(runUntil(10000, [this] { return !session_->saving(); }));
}

// The buffers the stop itself reads can fail to be written: the stop under way finishes the file;
// the stop used to run a second time from inside the first and start the converter twice.
TEST_F(RecordingSessionTest, AWriteErrorDuringTheStopsLastReadEndsTheRecordingOnce) {
    converter(kCopies);
    ASSERT_EQ(start(44100, 2), RecordingSession::StartResult::Started);
    push(tone(44100, 2, 4410));
    QSignalSpy saved(session_.get(), &RecordingSession::saved);
    QSignalSpy failed(session_.get(), &RecordingSession::saveFailed);
    {
        testing_support::FileSizeLimit limit(QFile(intermediate_).size() + 1000);
        // Waiting in the capture, read by the stop.
        server_->current->push(tone(44100, 2, 44100));
        session_->stop();
    }
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].end, RecordingEnd::WriteFailed);
    EXPECT_TRUE(outcomes_[0].writeError);
    EXPECT_TRUE(outcomes_[0].converting);
    ASSERT_TRUE(runUntil(10000, [this] { return !session_->saving(); }));
    QTest::qWait(50);
    EXPECT_EQ(saved.count() + failed.count(), 1);
    session_->stop();
    EXPECT_EQ(outcomes_.size(), 1u) << "a second stop has nothing to end";
}

TEST(ConverterTimeLimitTest, AMinuteAndTheRecordingsLength) {
    EXPECT_EQ(recorder::converterTimeLimitMs(0), 60000);
    EXPECT_EQ(recorder::converterTimeLimitMs(3600000), 3660000);
    EXPECT_EQ(recorder::converterTimeLimitMs(-5), 60000);
    EXPECT_EQ(recorder::converterTimeLimitMs(std::int64_t{1} << 40), INT32_MAX);
}

TEST_F(RecordingSessionTest, AConverterThatHangsIsStoppedAtItsLimitAndTheRecordingKept) {
    converter("#!/bin/sh\nexec sleep 600\n");
    const QString wav = app_ + QStringLiteral("/kept");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    recorder::RecordingSaver saver(app_);
    QSignalSpy failed(&saver, &recorder::RecordingSaver::failed);
    saver.start(wav, wav + QStringLiteral(".mp3"), 300);
    ASSERT_TRUE(runUntil(30000, [&] { return !saver.running(); }));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(),
              QStringLiteral("Could not convert the recording to MP3!\r\nThe converter did not "
                             "finish within its time limit (1 s) and was stopped.\r\n\r\nThe "
                             "recording is kept at:\r\n") +
                  wav);
    EXPECT_TRUE(QFile::exists(wav));
}

}  // namespace
