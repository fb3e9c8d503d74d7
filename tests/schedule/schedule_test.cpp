#include "fake_clock.h"
#include "schedule/Plan.h"
#include "schedule/PlanStore.h"
#include "schedule/Scheduler.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace schedule;
using schedule_test::at;
using schedule_test::FakeClock;

namespace {

constexpr int kMon = 1, kTue = 2, kThu = 8;

Plan plan(const QString& id, QDate date, QTime time, int minutes, int weekdays = 0) {
    Plan p;
    p.id = id;
    p.station = QStringLiteral("Station ") + id;
    p.url = QStringLiteral("http://127.0.0.1/") + id;
    p.date = date;
    p.time = time;
    p.durationSecs = minutes * 60;
    p.weekdays = weekdays;
    return p;
}

class FakeRecorder final : public ScheduledRecorder {
  public:
    bool manualRecordingRunning() const override { return manual; }
    bool startScheduled(const Plan& p, const QDateTime& end) override {
        starts << p.id + QLatin1Char('@') + end.toString(QStringLiteral("HH:mm"));
        return true;
    }
    void stopScheduled(const Plan& p) override { stops << p.id; }
    void tell(const QString& text) override { told << text; }
    bool manual = false;
    QStringList starts, stops, told;
};

}  // namespace

TEST(ScheduleTimes, ADayWithoutTheTimeStartsWhenTheClockJumpsAndATwiceTimeStartsOnce) {
    // 2026-03-29 has no 02:30 in Berlin (02:00 -> 03:00), 2026-10-25 has it twice.
    const QDateTime spring = localInstant(QDate(2026, 3, 29), QTime(2, 30));
    EXPECT_EQ(spring.time(), QTime(3, 0));
    EXPECT_EQ(spring.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));

    const QDateTime autumn = localInstant(QDate(2026, 10, 25), QTime(2, 30));
    EXPECT_EQ(autumn.toUTC(), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
    Plan daily = plan(QStringLiteral("a"), QDate(2026, 10, 24), QTime(2, 30), 10, 0x7f);
    const auto starts = occurrencesBetween(daily, at(2026, 10, 25, 0, 0), at(2026, 10, 25, 4, 0));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.first().start, autumn);
    // An ordinary day keeps its wall-clock time across the change.
    const auto next = nextOccurrence(daily, autumn);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->start.time(), QTime(2, 30));
    EXPECT_EQ(next->start.date(), QDate(2026, 10, 26));
}

TEST(ScheduleTimes, RepeatsOnlyOnItsWeekdaysFromItsFirstDay) {
    // 2026-12-14 is a Monday.
    const Plan p = plan(QStringLiteral("w"), QDate(2026, 12, 15), QTime(21, 0), 60, kMon | kThu);
    const auto found = occurrencesBetween(p, at(2026, 12, 13, 0, 0), at(2026, 12, 25, 0, 0));
    QStringList days;
    for (const auto& o : found) {
        days << o.start.toString(QStringLiteral("ddd dd HH:mm"));
    }
    EXPECT_EQ(days, (QStringList{QStringLiteral("Thu 17 21:00"), QStringLiteral("Mon 21 21:00"),
                                 QStringLiteral("Thu 24 21:00")}));
}

TEST(ScheduleRules, SavingRefusesImpossiblePlansAndClashesNamingTheOther) {
    const QDateTime now = at(2026, 12, 13, 12, 0);
    Plan p = plan(QStringLiteral("x"), QDate(2026, 12, 14), QTime(21, 0), 0);
    EXPECT_EQ(validationError(p, now),
              QStringLiteral("The duration must be more than 0 and at most 24 hours."));
    p.durationSecs = 24 * 3600 + 60;
    EXPECT_FALSE(validationError(p, now).isEmpty());
    p.durationSecs = 3600;
    p.date = QDate(2026, 12, 13);
    p.time = QTime(11, 0);
    EXPECT_EQ(validationError(p, now), QStringLiteral("The start is in the past."));
    p.date = QDate(2026, 12, 14);
    p.time = QTime(21, 0);
    EXPECT_TRUE(validationError(p, now).isEmpty());

    // Monday 21:00-22:00 against a weekly Monday/Tuesday 21:30 that begins a week later.
    const Plan weekly =
        plan(QStringLiteral("y"), QDate(2026, 12, 21), QTime(21, 30), 30, kMon | kTue);
    EXPECT_FALSE(clashingPlan(p, {weekly}, now));
    p.date = QDate(2026, 12, 21);
    const auto clash = clashingPlan(p, {weekly}, now);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->id, QStringLiteral("y"));
    // A recording past midnight meets the next day's.
    const Plan late = plan(QStringLiteral("z"), QDate(2026, 12, 21), QTime(23, 30), 60);
    const Plan early = plan(QStringLiteral("e"), QDate(2026, 12, 22), QTime(0, 15), 10, kTue);
    EXPECT_TRUE(clashingPlan(late, {early}, now));
    // A plan never clashes with itself when edited.
    EXPECT_FALSE(clashingPlan(weekly, {weekly}, now));
}

TEST(Scheduler, StartsAtTheTimeRecordsForTheDurationAndStops) {
    FakeClock clock(at(2026, 12, 14, 20, 59, 0));
    FakeRecorder recorder;
    Scheduler scheduler(clock, recorder);
    Plan p = plan(QStringLiteral("a"), QDate(2026, 12, 14), QTime(21, 0), 30);
    p.handledUntil = at(2026, 12, 14, 12, 0);
    scheduler.setPlans({p});
    scheduler.poll();
    EXPECT_TRUE(recorder.starts.isEmpty());
    clock.advance(61);
    scheduler.poll();
    EXPECT_EQ(recorder.starts, QStringList{QStringLiteral("a@21:30")});
    EXPECT_TRUE(scheduler.recording());
    clock.set(at(2026, 12, 14, 21, 29, 59));
    scheduler.poll();
    EXPECT_TRUE(recorder.stops.isEmpty());
    clock.set(at(2026, 12, 14, 21, 30, 0));
    scheduler.poll();
    EXPECT_EQ(recorder.stops, QStringList{QStringLiteral("a")});
    EXPECT_FALSE(scheduler.recording());
    // A single recording never comes back.
    clock.advance(7 * 24 * 3600);
    scheduler.poll();
    EXPECT_EQ(recorder.starts.size(), 1);
    EXPECT_TRUE(recorder.told.isEmpty());
}

TEST(Scheduler, ReportsWhatWasMissedWhileNotRunningOnceAndRecordsTheRestOfARunningWindow) {
    // Monday 08:00-08:10 passed while the program was closed; Monday 09:00-10:00 is half gone.
    FakeClock clock(at(2026, 12, 14, 9, 30));
    FakeRecorder recorder;
    Plan gone = plan(QStringLiteral("gone"), QDate(2026, 12, 14), QTime(8, 0), 10);
    gone.handledUntil = at(2026, 12, 13, 22, 0);
    Plan running = plan(QStringLiteral("run"), QDate(2026, 12, 14), QTime(9, 0), 60);
    running.handledUntil = at(2026, 12, 13, 22, 0);
    Scheduler scheduler(clock, recorder);
    int saves = 0;
    QObject::connect(&scheduler, &Scheduler::plansChanged, [&] { ++saves; });
    scheduler.setPlans({gone, running});
    scheduler.poll();
    ASSERT_EQ(recorder.told.size(), 2);
    EXPECT_EQ(recorder.told[0],
              QStringLiteral("missed: Station gone, 2026-12-14 08:00, 10 min at 2026-12-14 08:00"));
    EXPECT_EQ(
        recorder.told[1],
        QStringLiteral(
            "missed the start: Station run, 2026-12-14 09:00, 60 min; recording the 30 min left"));
    EXPECT_EQ(recorder.starts, QStringList{QStringLiteral("run@10:00")});
    EXPECT_GE(saves, 1);

    // A restart with the saved plans reports nothing again.
    FakeRecorder again;
    Scheduler restarted(clock, again);
    QList<Plan> saved = scheduler.plans();
    restarted.setPlans(saved);
    clock.set(at(2026, 12, 14, 10, 5));
    restarted.poll();
    EXPECT_TRUE(again.told.isEmpty());
    EXPECT_TRUE(again.starts.isEmpty());
}

TEST(Scheduler, AWakeUpJumpReportsTheRecordingsTheMachineSleptThrough) {
    FakeClock clock(at(2026, 12, 14, 6, 0));
    FakeRecorder recorder;
    Plan daily = plan(QStringLiteral("d"), QDate(2026, 12, 1), QTime(7, 0), 15, 0x7f);
    daily.handledUntil = at(2026, 12, 14, 5, 0);
    Scheduler scheduler(clock, recorder);
    scheduler.setPlans({daily});
    scheduler.poll();
    clock.set(at(2026, 12, 14, 7, 10));  // slept from 06:00 to 07:10
    scheduler.poll();
    ASSERT_EQ(recorder.starts, QStringList{QStringLiteral("d@07:15")});
    EXPECT_TRUE(recorder.told.first().startsWith(QStringLiteral("missed the start: ")));
    clock.set(at(2026, 12, 16, 12, 0));  // slept two days
    scheduler.poll();
    EXPECT_EQ(recorder.stops, QStringList{QStringLiteral("d")});
    EXPECT_TRUE(recorder.told.last().contains(QStringLiteral("at 2026-12-15 07:00")));
    EXPECT_TRUE(recorder.told.last().contains(QStringLiteral("at 2026-12-16 07:00")));
}

TEST(Scheduler, AManualRecordingInTheWayMakesTheScheduleWaitAndSaySoOnce) {
    FakeClock clock(at(2026, 12, 14, 20, 59, 50));
    FakeRecorder recorder;
    Plan p = plan(QStringLiteral("a"), QDate(2026, 12, 14), QTime(21, 0), 30);
    p.handledUntil = at(2026, 12, 14, 20, 0);
    Scheduler scheduler(clock, recorder);
    scheduler.setPlans({p});
    recorder.manual = true;
    for (int i = 0; i < 5; ++i) {
        clock.advance(5);
        scheduler.poll();
    }
    EXPECT_TRUE(recorder.starts.isEmpty());
    EXPECT_EQ(recorder.told, QStringList{QStringLiteral(
                                 "The scheduled recording of Station a waits for the recording in "
                                 "progress to stop.")});
    recorder.manual = false;
    clock.advance(5);
    scheduler.poll();
    EXPECT_EQ(recorder.starts, QStringList{QStringLiteral("a@21:30")});
}

TEST(PlanStore, ImpossibleEditedPlansAreKeptAsInvalidWithTheirReasonAndNeverRun) {
    const QString text = QStringLiteral(
        "[{\"id\":\"1\",\"station\":\"A\",\"url\":\"http://a\",\"date\":\"2026-02-31\","
        "\"time\":\"21:00\",\"duration\":60},"
        "{\"id\":\"2\",\"station\":\"A\",\"url\":\"http://a\",\"date\":\"2026-12-20\","
        "\"time\":\"21:00\",\"duration\":-5},"
        "{\"id\":\"3\",\"station\":\"Gone\",\"url\":\"http://g\",\"date\":\"2026-12-20\","
        "\"time\":\"21:00\",\"duration\":60},"
        "{\"id\":\"4\",\"station\":\"A\",\"url\":\"http://a\",\"time\":\"21:00\",\"duration\":60},"
        "{\"id\":\"5\",\"station\":\"A\",\"url\":\"http://a\",\"date\":\"2026-12-20\","
        "\"time\":\"21:00\",\"duration\":60,\"weekdays\":9,\"kind\":\"mp3\"}]");
    const auto known = [](const QString& name, const QString&) {
        return name == QStringLiteral("A");
    };
    const QList<StoredPlan> stored = PlanStore::fromJson(text, known);
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored[0].invalidReason, QStringLiteral("impossible date: 2026-02-31"));
    EXPECT_EQ(stored[1].invalidReason, QStringLiteral("impossible duration: -5 s"));
    EXPECT_EQ(stored[2].invalidReason, QStringLiteral("unknown station: Gone"));
    EXPECT_EQ(stored[3].invalidReason, QStringLiteral("missing: date"));
    EXPECT_TRUE(stored[4].invalidReason.isEmpty());
    const QList<Plan> runnable = PlanStore::runnable(stored);
    ASSERT_EQ(runnable.size(), 1);
    EXPECT_EQ(runnable.first().weekdays, 9);

    // What is written reads back the same, the handled mark included.
    Plan p = runnable.first();
    p.handledUntil = at(2026, 12, 20, 21, 0);
    const QList<StoredPlan> back = PlanStore::fromJson(PlanStore::toJson({p}), known);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().plan.handledUntil, p.handledUntil);
    EXPECT_EQ(back.first().plan.time, QTime(21, 0));
}

TEST(Scheduler, APollDuringTheStartSeesTheRecordingRunningAndStopsItAtItsEnd) {
    // The recorder's start waits in a loop of its own in which the scheduler is polled again.
    class NestingRecorder final : public ScheduledRecorder {
      public:
        bool manualRecordingRunning() const override { return false; }
        bool startScheduled(const Plan&, const QDateTime&) override {
            ++starts;
            clock->advance(30 * 60);
            scheduler->poll();
            return true;
        }
        void stopScheduled(const Plan&) override { ++stops; }
        void tell(const QString&) override {}
        FakeClock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        int starts = 0, stops = 0;
    };
    FakeClock clock(at(2026, 12, 14, 21, 0));
    NestingRecorder recorder;
    Scheduler scheduler(clock, recorder);
    recorder.clock = &clock;
    recorder.scheduler = &scheduler;
    Plan p = plan(QStringLiteral("a"), QDate(2026, 12, 14), QTime(21, 0), 30);
    p.handledUntil = at(2026, 12, 14, 20, 0);
    scheduler.setPlans({p});
    scheduler.poll();
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_FALSE(scheduler.recording());
}
