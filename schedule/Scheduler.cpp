#include "schedule/Scheduler.h"

#include "schedule/Clock.h"

#include <QStringList>

namespace schedule {

Scheduler::Scheduler(Clock& clock, ScheduledRecorder& recorder, QObject* parent)
    : QObject(parent), clock_(clock), recorder_(recorder) {}

void Scheduler::setPlans(const QList<Plan>& plans) {
    std::optional<Plan> active = activePlan();
    plans_ = plans;
    activeIndex_ = -1;
    if (active) {
        for (int i = 0; i < plans_.size(); ++i) {
            if (plans_[i].id == active->id) {
                activeIndex_ = i;
            }
        }
        if (activeIndex_ < 0) {
            // The plan being recorded was deleted: its recording ends now, nothing is lost.
            recorder_.stopScheduled(*active);
        }
    }
}

std::optional<Plan> Scheduler::activePlan() const {
    if (activeIndex_ < 0) {
        return std::nullopt;
    }
    return plans_.at(activeIndex_);
}

void Scheduler::markHandled(int index, const QDateTime& start) {
    Plan& plan = plans_[index];
    if (!plan.handledUntil.isValid() || plan.handledUntil < start) {
        plan.handledUntil = start;
    }
}

void Scheduler::finishActive() {
    const Plan plan = plans_.at(activeIndex_);
    activeIndex_ = -1;
    activeEnd_ = {};
    recorder_.stopScheduled(plan);
}

void Scheduler::poll() {
    const QDateTime now = clock_.now();
    const bool wokeUp = lastPoll_.isValid() && lastPoll_.secsTo(now) > kWakeUpGapSecs;
    const bool firstPoll = !lastPoll_.isValid();
    lastPoll_ = now;
    bool changed = false;

    if (activeIndex_ >= 0 && now >= activeEnd_) {
        finishActive();
    }

    QStringList missed;
    int dueIndex = -1;
    Occurrence due;
    for (int i = 0; i < plans_.size(); ++i) {
        Plan& plan = plans_[i];
        if (!plan.handledUntil.isValid()) {
            // A plan nobody has looked at yet starts counting now; nothing before it was asked.
            plan.handledUntil = now;
            changed = true;
            continue;
        }
        for (const Occurrence& occ : occurrencesBetween(plan, plan.handledUntil, now)) {
            if (occ.end <= now) {
                missed << QStringLiteral("missed: %1 at %2")
                              .arg(describe(plan),
                                   occ.start.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
                markHandled(i, occ.start);
                changed = true;
            } else if (dueIndex < 0 && i != activeIndex_) {
                dueIndex = i;
                due = occ;
            }
        }
    }
    if (!missed.isEmpty()) {
        recorder_.tell(missed.join(QLatin1Char('\n')));
    }

    if (dueIndex >= 0 && activeIndex_ < 0) {
        const Plan plan = plans_.at(dueIndex);
        if (recorder_.manualRecordingRunning()) {
            if (toldWaiting_ != due.start) {
                toldWaiting_ = due.start;
                recorder_.tell(QStringLiteral("The scheduled recording of %1 waits for the "
                                              "recording in progress to stop.")
                                   .arg(plan.station));
            }
        } else {
            const bool late = (firstPoll || wokeUp) && due.start.secsTo(now) > kWakeUpGapSecs;
            if (late) {
                recorder_.tell(QStringLiteral("missed the start: %1; recording the %2 min left")
                                   .arg(describe(plan))
                                   .arg((now.secsTo(due.end) + 59) / 60));
            }
            markHandled(dueIndex, due.start);
            changed = true;
            // Active before the call: starting may run events (a nested wait of the recorder)
            // in which this scheduler is polled again and must see the recording as running.
            activeIndex_ = dueIndex;
            activeEnd_ = due.end;
            if (!recorder_.startScheduled(plan, due.end) && activeIndex_ == dueIndex &&
                activeEnd_ == due.end) {
                activeIndex_ = -1;
                activeEnd_ = {};
            }
        }
    }
    if (changed) {
        Q_EMIT plansChanged();
    }
}

}  // namespace schedule
