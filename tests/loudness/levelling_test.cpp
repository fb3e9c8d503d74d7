#include "loudness/LearnedLoudness.h"
#include "loudness/LevellingController.h"
#include "platform/player/mpv_player.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/support/temp_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kRate = 48000;

struct Ebur128Free {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

struct Loudness {
    double lufs = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
};

Loudness measure(const QByteArray& stereo) {
    std::unique_ptr<ebur128_state, Ebur128Free> st(
        ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    ebur128_add_frames_short(st.get(), reinterpret_cast<const short*>(stereo.constData()),
                             static_cast<size_t>(stereo.size()) / 4);
    Loudness out;
    ebur128_loudness_global(st.get(), &out.lufs);
    double peak = 0.0, right = 0.0;
    ebur128_true_peak(st.get(), 0, &peak);
    ebur128_true_peak(st.get(), 1, &right);
    out.truePeakDb = 20.0 * std::log10(std::max({peak, right, 1e-9}));
    return out;
}

// The player's output as the private server's null sink hears it, in stereo, while this
// process's events keep running (the player's notices arrive through them).
QByteArray recordOutput(int ms) {
    QProcess rec;
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("--device=zv_null.monitor"), QStringLiteral("--raw"),
               QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
               QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=50")});
    if (!rec.waitForStarted(5000)) {
        return {};
    }
    const qsizetype wanted = qsizetype(ms) * kRate / 1000 * 4;
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (data.size() < wanted && clock.elapsed() < ms + 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        data += rec.readAllStandardOutput();
    }
    rec.terminate();
    rec.waitForFinished(5000);
    return data.left(wanted);
}

bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return false;
    }
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return true;
}

class MpvLevelled final : public loudness::LevelledPlayer {
  public:
    explicit MpvLevelled(platform::MpvPlayer& p) : p_(p) {}
    void setLevelling(bool on) override { p_.setLevelling(on); }
    std::optional<double> meteredLoudness() const override { return p_.meteredLoudness(); }
    void setLevellingGain(double gainDb) override { p_.setLevellingGain(gainDb); }

  private:
    platform::MpvPlayer& p_;
};

class LevellingTest : public testing_support::TempFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.ok()) << pulse_.error().toStdString();
        // The same programme at two loudnesses: pink noise with a slow swell, 60 s, made by sox
        // and scaled so that its integrated loudness is the wanted one.
        const QString base = path(QStringLiteral("base.wav"));
        ASSERT_TRUE(
            run(QStringLiteral("sox"),
                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                 QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                 QStringLiteral("16"), base, QStringLiteral("synth"), QStringLiteral("60"),
                 QStringLiteral("pinknoise"), QStringLiteral("tremolo"), QStringLiteral("0.2"),
                 QStringLiteral("30"), QStringLiteral("vol"), QStringLiteral("0.2")}));
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const double baseLufs = measure(f.readAll().mid(44)).lufs;
        quiet_ = scaled(base, QStringLiteral("quiet.wav"), -32.0 - baseLufs);
        loud_ = scaled(base, QStringLiteral("loud.wav"), -12.0 - baseLufs);
        player_ = std::make_unique<platform::MpvPlayer>(nullptr);
        levelled_ = std::make_unique<MpvLevelled>(*player_);
        controller_ = std::make_unique<loudness::LevellingController>(*levelled_, store_);
    }

    QString scaled(const QString& base, const QString& name, double gainDb) {
        const QString out = path(name);
        EXPECT_TRUE(run(QStringLiteral("sox"),
                        {base, out, QStringLiteral("gain"), QString::number(gainDb, 'f', 2)}));
        return out;
    }

    // The station's gain is set before its sound flows, as the program does when a stream opens.
    void play(const QString& file) {
        controller_->stationStarted(file);
        player_->setURL(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player_->playState() == 3; }, 15000));
    }

    testing_support::PulseDaemon pulse_;
    loudness::LoudnessSettings store_{settings()};
    QString quiet_, loud_;
    std::unique_ptr<platform::MpvPlayer> player_;
    std::unique_ptr<MpvLevelled> levelled_;
    std::unique_ptr<loudness::LevellingController> controller_;
};

}  // namespace

TEST_F(LevellingTest, StationsTwentyLuApartAreHeardAtTheTargetAndAKnownOneStartsThere) {
    // Off, the two are heard as sent.
    play(quiet_);
    const double quietOff = measure(recordOutput(3000)).lufs;
    play(loud_);
    const double loudOff = measure(recordOutput(3000)).lufs;
    EXPECT_NEAR(loudOff - quietOff, 20.0, 1.5);

    controller_->setEnabled(true);
    std::vector<double> gains;
    QObject::connect(controller_.get(), &loudness::LevellingController::gainChanged,
                     [&](double g) { gains.push_back(g); });
    play(quiet_);
    QTest::qWait(17000);
    EXPECT_NEAR(measure(recordOutput(3000)).lufs, -18.0, 1.0);
    play(loud_);
    QTest::qWait(17000);
    EXPECT_NEAR(measure(recordOutput(3000)).lufs, -18.0, 1.0);
    // Back to the first station: at its learned level from the start.
    play(quiet_);
    EXPECT_NEAR(measure(recordOutput(3000)).lufs, -18.0, 1.0);
    player_->close();
    ASSERT_FALSE(gains.empty());
}

TEST_F(LevellingTest, AFullScaleSquareWaveNeverPeaksAboveMinusOneDbtp) {
    const QString square = path(QStringLiteral("square.wav"));
    ASSERT_TRUE(
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
             square, QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("square"),
             QStringLiteral("997"), QStringLiteral("vol"), QStringLiteral("1.0")}));
    // Learned as very quiet, so the gain starts high: the limiter alone keeps the peaks down.
    store_.setLearned(square, -40.0);
    controller_->setEnabled(true);
    play(square);
    EXPECT_GT(controller_->gainDb(), 10.0);
    const Loudness out = measure(recordOutput(4000));
    EXPECT_LE(out.truePeakDb, -1.0);
    EXPECT_GT(out.truePeakDb, -6.0);  // it is limited, not silenced
}
