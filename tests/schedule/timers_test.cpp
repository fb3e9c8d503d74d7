#include "fake_clock.h"
#include "schedule/Alarm.h"
#include "schedule/Autostart.h"
#include "schedule/SleepTimer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace schedule;
using schedule_test::at;
using schedule_test::FakeClock;
using schedule_test::RecordingFader;

TEST(SleepTimer, FadesTheLastThirtySecondsSmoothlyThenStopsAndRestoresTheLevel) {
    FakeClock clock(at(2026, 12, 14, 23, 0));
    RecordingFader fader;
    int stops = 0;
    bool recording = false;
    SleepTimer timer(
        clock, fader, [&] { ++stops; }, [&] { return recording; });
    timer.startMinutes(15);
    EXPECT_EQ(timer.secondsLeft(), 15 * 60);
    clock.advance(14 * 60);
    timer.poll();
    EXPECT_FALSE(timer.fading());
    const std::size_t before = fader.steps.size();
    clock.advance(30);  // 30 s left
    std::vector<double> curve;
    for (int i = 0; i < 300; ++i) {
        timer.poll();
        curve.push_back(fader.last());
        clock.advanceMs(100);
    }
    timer.poll();
    ASSERT_GT(fader.steps.size(), before + 250);
    // Falls from the user's level without a step larger than a few percent, never rising.
    EXPECT_NEAR(curve.front(), 1.0, 1e-6);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_LE(curve[i], curve[i - 1] + 1e-12);
        EXPECT_LT(curve[i - 1] - curve[i], 0.02);
    }
    EXPECT_LT(curve.back(), 0.001);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(timer.active());
    EXPECT_DOUBLE_EQ(fader.last(), 1.0);  // the next play is at the user's level
}

TEST(SleepTimer, NeverStopsAScheduledRecordingAndFadesAfterIt) {
    FakeClock clock(at(2026, 12, 14, 23, 0));
    RecordingFader fader;
    int stops = 0, waits = 0;
    bool recording = true;
    SleepTimer timer(
        clock, fader, [&] { ++stops; }, [&] { return recording; });
    QObject::connect(&timer, &SleepTimer::waitingForRecording, [&] { ++waits; });
    timer.startMinutes(1);
    clock.advance(120);
    timer.poll();
    timer.poll();
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(waits, 1);
    EXPECT_DOUBLE_EQ(fader.last(), 1.0);
    recording = false;
    timer.poll();
    EXPECT_EQ(timer.secondsLeft(), SleepTimer::kFadeSecs);
    clock.advance(31);
    timer.poll();
    EXPECT_EQ(stops, 1);
}

TEST(SleepTimer, CancelBringsTheLevelBackAtOnce) {
    FakeClock clock(at(2026, 12, 14, 23, 0));
    RecordingFader fader;
    SleepTimer timer(
        clock, fader, [] {}, [] { return false; });
    timer.startUntil(QTime(23, 0, 20));
    clock.advance(10);
    timer.poll();
    EXPECT_LT(fader.last(), 1.0);
    timer.cancel();
    EXPECT_DOUBLE_EQ(fader.last(), 1.0);
    EXPECT_FALSE(timer.active());
}

namespace {

class FakeAlarmPlayer final : public AlarmPlayer {
  public:
    void playStation(const QString& name, const QString&) override {
        log << QStringLiteral("play ") + name;
    }
    bool stationSounding() const override { return sounding; }
    void playAlarmSound() override { log << QStringLiteral("alarm sound"); }
    void stopAll() override { log << QStringLiteral("stop"); }
    void tell(const QString& text) override { log << text; }
    bool sounding = false;
    QStringList log;
};

AlarmSetting weekdayAlarm() {
    AlarmSetting s;
    s.enabled = true;
    s.time = QTime(7, 0);
    s.weekdays = 0x1f;  // Monday to Friday
    s.station = QStringLiteral("Morning");
    s.url = QStringLiteral("http://127.0.0.1/m");
    return s;
}

}  // namespace

TEST(Alarm, RisesFromSilenceToTheUserLevelOverAMinuteOnItsWeekdays) {
    FakeClock clock(at(2026, 12, 12, 6, 0));  // a Saturday
    RecordingFader fader;
    FakeAlarmPlayer player;
    Alarm alarm(clock, fader, player);
    alarm.setSetting(weekdayAlarm());
    EXPECT_EQ(alarm.nextRing(), at(2026, 12, 14, 7, 0));
    clock.set(at(2026, 12, 14, 7, 0));
    player.sounding = true;
    alarm.poll();
    EXPECT_EQ(player.log, QStringList{QStringLiteral("play Morning")});
    EXPECT_DOUBLE_EQ(fader.last(), 0.0);
    double previous = 0.0;
    for (int s = 1; s <= 70; ++s) {
        clock.advance(1);
        alarm.poll();
        EXPECT_GE(fader.last(), previous);
        previous = fader.last();
        if (s == 30) {
            EXPECT_GT(fader.last(), 0.1);
            EXPECT_LT(fader.last(), 0.9);
        }
    }
    EXPECT_DOUBLE_EQ(fader.last(), 1.0);
    EXPECT_EQ(player.log.size(), 1);  // the station sounded: no fallback
    alarm.stop();
    EXPECT_EQ(alarm.nextRing(), at(2026, 12, 15, 7, 0));
}

TEST(Alarm, PlaysItsOwnSoundWhenTheStationDoesNotSoundAndSnoozesTenMinutes) {
    FakeClock clock(at(2026, 12, 14, 6, 59, 59));
    RecordingFader fader;
    FakeAlarmPlayer player;
    Alarm alarm(clock, fader, player);
    alarm.setSetting(weekdayAlarm());
    clock.advance(1);
    alarm.poll();
    clock.advance(14);
    alarm.poll();
    EXPECT_FALSE(alarm.playingFallback());
    clock.advance(1);
    alarm.poll();
    EXPECT_TRUE(alarm.playingFallback());
    EXPECT_EQ(player.log, (QStringList{QStringLiteral("play Morning"), QStringLiteral("stop"),
                                       QStringLiteral("alarm sound"),
                                       QStringLiteral("The alarm's station could not be played; "
                                                      "playing the alarm sound instead.")}));
    alarm.snooze();
    EXPECT_FALSE(alarm.ringing());
    EXPECT_DOUBLE_EQ(fader.last(), 1.0);
    EXPECT_EQ(alarm.nextRing(), at(2026, 12, 14, 7, 10, 15));
}

TEST(Autostart, WritesAnEntryTheDesktopAcceptsAndRemovesIt) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString program = QStringLiteral("/opt/my \"radio\"/$HOME/Zorvita");
    ASSERT_TRUE(setAutostart(true, program).isEmpty());
    EXPECT_TRUE(autostartEnabled());
    const QString path = config.path() + QStringLiteral("/autostart/zorvita.desktop");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(
        "Exec=\"/opt/my \\\\\"radio\\\\\"/\\\\$HOME/Zorvita\" --minimized"));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty());
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {path});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    ASSERT_TRUE(setAutostart(false, program).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}
