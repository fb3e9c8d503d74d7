#include "fake_clock.h"
#include "schedule/AlarmStore.h"
#include "schedule/SleepTimer.h"
#include "schedule/window/ScheduleWindow.h"
#include "schedule/window/TimerWidgets.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace schedule;
using schedule_test::at;

namespace {

class ScheduleWindowTest : public testing_support::TempFolderTest {
  protected:
    ScheduleWindowTest()
        : store_(settings(), [](const QString& name, const QString&) {
              return name != QStringLiteral("Gone");
          }) {
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    }

    std::unique_ptr<ScheduleWindow> window() {
        return std::make_unique<ScheduleWindow>(ScheduleWindow::Services{
            boxes_, store_,
            [] {
                return QList<StationChoice>{{QStringLiteral("Alpha"), QStringLiteral("http://a")},
                                            {QStringLiteral("Beta"), QStringLiteral("http://b")}};
            },
            [] { return at(2026, 12, 13, 12, 0); }, false, QStringLiteral("/usr/bin/zorvita")});
    }

    testing_support::ScriptedMessageBoxes boxes_;
    PlanStore store_;
};

void fill(PlanDialog& d, int station, QDate date, QTime time, int minutes) {
    d.station()->setCurrentIndex(station);
    d.date()->setDate(date);
    d.time()->setTime(time);
    d.minutes()->setValue(minutes);
}

}  // namespace

TEST_F(ScheduleWindowTest, AddsAPlanRefusingBadDurationsPastStartsAndClashesWithTheirReason) {
    auto w = window();
    QList<Plan> saved;
    QObject::connect(w.get(), &ScheduleWindow::plansSaved,
                     [&](const QList<Plan>& p) { saved = p; });
    w->addPlan([](PlanDialog& d) {
        fill(d, 0, QDate(2026, 12, 17), QTime(21, 0), 90);
        d.weekday(3)->setChecked(true);  // Thursday
        d.accept();
    });
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().station, QStringLiteral("Alpha"));
    EXPECT_EQ(saved.first().weekdays, 8);
    EXPECT_FALSE(saved.first().id.isEmpty());
    ASSERT_EQ(w->list()->topLevelItemCount(), 1);
    EXPECT_EQ(w->list()->topLevelItem(0)->text(3), QStringLiteral("Thu"));
    EXPECT_EQ(w->list()->topLevelItem(0)->text(5), QStringLiteral("next Thu 2026-12-17 21:00"));

    bool stayedOpen = false;
    const auto refused = [&](int minutes, QDate date, QTime time) {
        boxes_.clear();
        w->addPlan([&](PlanDialog& d) {
            fill(d, 1, date, time, minutes);
            d.accept();
            stayedOpen = d.result() != QDialog::Accepted;
        });
        EXPECT_TRUE(stayedOpen);
        return boxes_.shown().empty() ? QString() : boxes_.shown().front().text;
    };
    EXPECT_EQ(refused(0, QDate(2026, 12, 20), QTime(8, 0)),
              QStringLiteral("The duration must be more than 0 and at most 24 hours."));
    EXPECT_EQ(refused(24 * 60 + 1, QDate(2026, 12, 20), QTime(8, 0)),
              QStringLiteral("The duration must be more than 0 and at most 24 hours."));
    EXPECT_EQ(refused(30, QDate(2026, 12, 13), QTime(11, 0)),
              QStringLiteral("The start is in the past."));
    EXPECT_EQ(refused(30, QDate(2026, 12, 24), QTime(22, 0)),
              QStringLiteral("This recording overlaps another one: Alpha, Thu 21:00, 90 min."));
    EXPECT_EQ(w->list()->topLevelItemCount(), 1);
}

TEST_F(ScheduleWindowTest, ShowsHandEditedPlansThatCannotRunAsInvalidAndKeepsThem) {
    settings().SaveSetting(
        QStringLiteral("Zorvita"), QStringLiteral("Schedule"), QStringLiteral("Plans"),
        QStringLiteral("[{\"id\":\"1\",\"station\":\"Gone\",\"url\":\"http://g\","
                       "\"date\":\"2026-12-20\",\"time\":\"21:00\","
                       "\"duration\":60}]"));
    auto w = window();
    ASSERT_EQ(w->list()->topLevelItemCount(), 1);
    EXPECT_EQ(w->list()->topLevelItem(0)->text(5),
              QStringLiteral("invalid: unknown station: Gone"));
    // Adding another plan keeps the invalid one in the store.
    w->addPlan([](PlanDialog& d) {
        fill(d, 1, QDate(2026, 12, 21), QTime(7, 0), 15);
        d.accept();
    });
    EXPECT_EQ(store_.load().size(), 2);
    // Delete asks first.
    w->list()->setCurrentItem(w->list()->topLevelItem(0));
    boxes_.answerNext(platform::MsgAnswer::Yes);
    w->deletePlan();
    EXPECT_EQ(store_.load().size(), 1);
}

TEST_F(ScheduleWindowTest, TheDesktopStartBoxWritesAndRemovesTheEntry) {
    auto w = window();
    EXPECT_FALSE(w->startWithDesktop()->isChecked());
    w->startWithDesktop()->setChecked(true);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("config/autostart/zorvita.desktop"))));
    w->startWithDesktop()->setChecked(false);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("config/autostart/zorvita.desktop"))));
}

TEST_F(ScheduleWindowTest, TheAlarmSettingRoundTripsAndAnImpossibleOneNeverRings) {
    AlarmSetting s;
    s.enabled = true;
    s.time = QTime(6, 45);
    s.weekdays = 0x1f;
    s.station = QStringLiteral("Alpha");
    s.url = QStringLiteral("http://a");
    saveAlarmSetting(settings(), s);
    const AlarmSetting back = loadAlarmSetting(settings());
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.time, QTime(6, 45));
    EXPECT_EQ(back.weekdays, 0x1f);
    EXPECT_EQ(back.url, QStringLiteral("http://a"));
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Alarm"),
                           QStringLiteral("Time"), QStringLiteral("25:61"));
    EXPECT_FALSE(loadAlarmSetting(settings()).enabled);
}

TEST_F(ScheduleWindowTest, TheSleepTimerMenuShowsTheTimeLeftAndCancels) {
    schedule_test::FakeClock clock(at(2026, 12, 13, 23, 0));
    schedule_test::RecordingFader fader;
    SleepTimer timer(
        clock, fader, [] {}, [] { return false; });
    SleepTimerMenu menu(timer);
    EXPECT_EQ(menu.title(), QStringLiteral("Sleep Timer"));
    menu.actions().at(1)->trigger();  // 30 minutes
    clock.advance(75);
    EXPECT_EQ(menu.title(), QStringLiteral("Sleep Timer (28:45 left)"));
    menu.chooseTime([](QTimeEdit& edit) {
        edit.setTime(QTime(1, 30));
        return true;
    });
    EXPECT_EQ(timer.end(), at(2026, 12, 14, 1, 30));
    EXPECT_EQ(menu.title(), QStringLiteral("Sleep Timer (2:28:45 left)"));
    menu.actions().last()->trigger();
    EXPECT_FALSE(timer.active());
    EXPECT_EQ(timeLeftText(59), QStringLiteral("0:59"));
}
