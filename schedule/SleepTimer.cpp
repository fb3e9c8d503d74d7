#include "schedule/SleepTimer.h"

#include "schedule/Clock.h"
#include "schedule/Fade.h"
#include "schedule/Plan.h"

#include <algorithm>

namespace schedule {

SleepTimer::SleepTimer(Clock& clock, Fader& fader, std::function<void()> stopPlayer,
                       std::function<bool()> scheduledRecording, QObject* parent)
    : QObject(parent),
      clock_(clock),
      fader_(fader),
      stopPlayer_(std::move(stopPlayer)),
      scheduledRecording_(std::move(scheduledRecording)) {}

void SleepTimer::startMinutes(int minutes) {
    fader_.setFade(1.0);
    end_ = clock_.now().addSecs(qint64(minutes) * 60);
    toldWaiting_ = false;
    Q_EMIT changed();
}

void SleepTimer::startUntil(const QTime& at) {
    const QDateTime now = clock_.now();
    QDateTime end = localInstant(now.date(), at);
    if (end <= now) {
        end = localInstant(now.date().addDays(1), at);
    }
    fader_.setFade(1.0);
    end_ = end;
    toldWaiting_ = false;
    Q_EMIT changed();
}

void SleepTimer::cancel() {
    if (!active()) {
        return;
    }
    end_ = {};
    fader_.setFade(1.0);
    Q_EMIT changed();
}

qint64 SleepTimer::secondsLeft() const {
    return active() ? std::max<qint64>(0, clock_.now().secsTo(end_)) : 0;
}

bool SleepTimer::fading() const {
    return active() && secondsLeft() <= kFadeSecs;
}

void SleepTimer::finish() {
    end_ = {};
    stopPlayer_();
    // Back to the user's level for the next play.
    fader_.setFade(1.0);
    Q_EMIT changed();
}

void SleepTimer::poll() {
    if (!active()) {
        return;
    }
    const QDateTime now = clock_.now();
    const double left = double(now.msecsTo(end_)) / 1000.0;
    if (left > kFadeSecs) {
        return;
    }
    if (scheduledRecording_()) {
        // A scheduled recording must keep what the listener hears: no fade, no stop, until it ends.
        fader_.setFade(1.0);
        if (!toldWaiting_) {
            toldWaiting_ = true;
            Q_EMIT waitingForRecording();
        }
        return;
    }
    if (toldWaiting_) {
        // The recording has ended: fade from here over the usual time.
        toldWaiting_ = false;
        end_ = now.addSecs(kFadeSecs);
        Q_EMIT changed();
        return;
    }
    if (left <= 0) {
        finish();
        return;
    }
    fader_.setFade(fadeOutFactor(left, kFadeSecs));
}

}  // namespace schedule
