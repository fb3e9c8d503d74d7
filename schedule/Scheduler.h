#pragma once

#include "schedule/Plan.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace schedule {

class Clock;

// What the scheduler asks of the player.
class ScheduledRecorder {
  public:
    virtual ~ScheduledRecorder() = default;
    // A recording the user started is running: a scheduled one waits for it.
    virtual bool manualRecordingRunning() const = 0;
    // Tune in to the plan's station and record until `end`. Returns false when it could not.
    virtual bool startScheduled(const Plan& plan, const QDateTime& end) = 0;
    // End the scheduled recording and make its file without asking the user anything.
    virtual void stopScheduled(const Plan& plan) = 0;
    // Tell the user (status line and a notice).
    virtual void tell(const QString& text) = 0;
};

// Runs the planned recordings by the wall clock. It does nothing by itself: its owner calls
// poll() every few seconds (and tests call it after moving their clock), so a missed tick, a
// suspended machine or a clock change only delays the check to the next poll.
class Scheduler final : public QObject {
    Q_OBJECT
  public:
    // A poll that comes this much later than the one before means the machine slept (or the
    // clock was set): what fell in between is reported as missed.
    static constexpr int kWakeUpGapSecs = 90;

    Scheduler(Clock& clock, ScheduledRecorder& recorder, QObject* parent = nullptr);

    void setPlans(const QList<Plan>& plans);
    const QList<Plan>& plans() const { return plans_; }

    void poll();

    // The plan being recorded now, if any.
    std::optional<Plan> activePlan() const;
    bool recording() const { return activeIndex_ >= 0; }
    QDateTime activeEnd() const { return activeEnd_; }

  Q_SIGNALS:
    // A plan's handled mark moved: its owner saves the plans.
    void plansChanged();

  private:
    void finishActive();
    void markHandled(int index, const QDateTime& start);

    Clock& clock_;
    ScheduledRecorder& recorder_;
    QList<Plan> plans_;
    QDateTime lastPoll_;
    int activeIndex_ = -1;
    QDateTime activeEnd_;
    // The occurrence whose wait for a manual recording has been told already.
    QDateTime toldWaiting_;
};

}  // namespace schedule
