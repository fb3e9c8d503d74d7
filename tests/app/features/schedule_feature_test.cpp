// The schedule feature on the real window, with a clock the test moves: the alarm's notice and its
// buttons, the timers in the tray's tip, the songs kind, and plans read after the station list.
#include "app/features/schedule_feature.h"
#include "app/features/compose_schedule.h"
#include "app/features/compose_songs.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "app/tray/mod_sys_tray.h"
#include "platform/notify/desktop_notifications.h"
#include "schedule/Alarm.h"
#include "schedule/Scheduler.h"
#include "schedule/SleepTimer.h"
#include "schedule/window/ScheduleWindow.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"
#include "tests/schedule/fake_clock.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using schedule_test::at;

struct Notice {
    QString body;
    QList<platform::NoticeAction> actions;
    std::function<void(const QString&)> chosen;
};

class NoticeLog final : public platform::Notifications {
  public:
    explicit NoticeLog(std::vector<Notice>& log) : log_(log) {}
    void notify(const QString&, const QString& body) override { log_.push_back({body, {}, {}}); }
    void notifyWithActions(const QString&, const QString& body,
                           const QList<platform::NoticeAction>& actions,
                           std::function<void(const QString&)> chosen) override {
        log_.push_back({body, actions, std::move(chosen)});
    }

  private:
    std::vector<Notice>& log_;
};

class ScheduleInTheWindow : public testing_support::AppFolderTest {
  protected:
    void SetUp() override {
        // Nothing answers on this address: the alarm's station stays silent.
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"), {QStringLiteral("Tone FM")},
                         {QStringLiteral("http://127.0.0.1:9/stream.mp3")});
    }
    void compose(bool songs) {
        window = makeWindow();
        feature = &app::composeSchedule(*window, QStringLiteral("/usr/bin/zorvita"),
                                        std::make_unique<NoticeLog>(notices), &clock);
        if (songs) {
            feature->offerSongs(app::composeSongs(*window));
        }
        window->Form_Load();
    }
    QAction* entry(const QMenu* menu, const QString& text) const {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    schedule_test::FakeClock clock{at(2030, 5, 2, 6, 59, 59)};
    std::vector<Notice> notices;
    std::unique_ptr<app::FrmFM> window;
    app::ScheduleFeature* feature = nullptr;
};

// Where the desktop shows no buttons, the menus' entries are the only way to snooze or stop.
TEST_F(ScheduleInTheWindow, TheAlarmsNoticeCarriesSnoozeAndStopAndTheMenusKeepThem) {
    compose(false);
    feature->alarm().setSetting({true, QTime(7, 0), 0, QStringLiteral("Tone FM"),
                                 QStringLiteral("http://127.0.0.1:9/stream.mp3")});
    feature->poll();
    clock.set(at(2030, 5, 2, 7, 0));
    feature->poll();
    ASSERT_TRUE(feature->alarm().ringing());
    ASSERT_FALSE(notices.empty());
    const Notice& ring = notices.back();
    EXPECT_EQ(ring.body, QStringLiteral("Wake-up alarm: Tone FM"));
    ASSERT_EQ(ring.actions.size(), 2);
    EXPECT_EQ(ring.actions[0].key, QStringLiteral("snooze"));
    EXPECT_EQ(ring.actions[0].label, QStringLiteral("Snooze 10 minutes"));
    EXPECT_EQ(ring.actions[1].key, QStringLiteral("stop"));
    EXPECT_EQ(ring.actions[1].label, QStringLiteral("Stop"));
    for (const QMenu* menu : {window->mainMenu().menu(), window->mainMenu().trayMenu()}) {
        ASSERT_NE(entry(menu, QStringLiteral("Snooze Alarm (10 minutes)")), nullptr);
        EXPECT_TRUE(entry(menu, QStringLiteral("Snooze Alarm (10 minutes)"))->isVisible());
        EXPECT_TRUE(entry(menu, QStringLiteral("Stop Alarm"))->isVisible());
    }

    ring.chosen(QStringLiteral("snooze"));
    EXPECT_FALSE(feature->alarm().ringing());
    EXPECT_EQ(feature->alarm().nextRing(), at(2030, 5, 2, 7, 10));
    EXPECT_FALSE(entry(window->mainMenu().menu(), QStringLiteral("Stop Alarm"))->isVisible());

    clock.set(at(2030, 5, 2, 7, 10));
    feature->poll();
    ASSERT_TRUE(feature->alarm().ringing());
    notices.back().chosen(QStringLiteral("stop"));
    EXPECT_FALSE(feature->alarm().ringing());
    EXPECT_EQ(feature->alarm().nextRing(), at(2030, 5, 3, 7, 0));
}

TEST_F(ScheduleInTheWindow, TheTraysTipShowsTheSleepTimersMinutesLeftUntilItEnds) {
    compose(false);
    QSignalSpy changed(feature, &app::ScheduleFeature::trayTipChanged);
    const QString plain = QStringLiteral("Velmo's Online Radio");
    EXPECT_EQ(window->tray().tip(), plain);
    feature->sleepTimer().startMinutes(15);
    feature->poll();
    EXPECT_EQ(window->tray().tip(), plain + QStringLiteral("\nSleep timer: 15 min left"));
    ASSERT_EQ(changed.size(), 1);
    clock.advance(30);
    feature->poll();
    EXPECT_EQ(changed.size(), 1) << "the tip changes once a minute";
    clock.advance(31);
    feature->poll();
    EXPECT_EQ(window->tray().tip(), plain + QStringLiteral("\nSleep timer: 14 min left"));
    EXPECT_EQ(changed.size(), 2);
    feature->sleepTimer().cancel();
    feature->poll();
    EXPECT_EQ(window->tray().tip(), plain);
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(ScheduleInTheWindow, TheScheduleWindowOffersSongsOnlyWhereSongsCanBeRecorded) {
    for (const bool songs : {false, true}) {
        compose(songs);
        feature->openScheduleWindow();
        QStringList kinds;
        feature->scheduleWindow()->addPlan([&](schedule::PlanDialog& d) {
            for (int i = 0; i < d.kind()->count(); ++i) {
                kinds << d.kind()->itemText(i);
            }
            d.reject();
        });
        QStringList expected{QStringLiteral("Recording to MP3")};
        if (songs) {
            expected << QStringLiteral("Songs");
        }
        EXPECT_EQ(kinds, expected);
        window.reset();
    }
}

// The plans were read before the station list had loaded, so every one of them was an unknown
// station and none ever ran.
TEST_F(ScheduleInTheWindow, PlansAreReadOnceTheStationListHasLoaded) {
    setSetting(QStringLiteral("Schedule"), QStringLiteral("Plans"),
               QStringLiteral("[{\"id\":\"p1\",\"station\":\"Tone FM\","
                              "\"url\":\"http://127.0.0.1:9/stream.mp3\",\"date\":\"2030-05-02\","
                              "\"time\":\"21:00\",\"duration\":600}]"));
    compose(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feature->scheduler().plans().size() == 1; }, 10000));
    EXPECT_EQ(feature->scheduler().plans().value(0).station, QStringLiteral("Tone FM"));
}

}  // namespace
