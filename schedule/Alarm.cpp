#include "schedule/Alarm.h"

#include "schedule/Clock.h"
#include "schedule/Fade.h"
#include "schedule/Plan.h"

namespace schedule {

Alarm::Alarm(Clock& clock, Fader& fader, AlarmPlayer& player, QObject* parent)
    : QObject(parent), clock_(clock), fader_(fader), player_(player) {}

QDateTime Alarm::ringAfter(const QDateTime& after) const {
    if (!setting_.enabled || !setting_.time.isValid() || setting_.url.isEmpty()) {
        return {};
    }
    for (QDate day = after.date().addDays(-1); day <= after.date().addDays(8);
         day = day.addDays(1)) {
        if (setting_.weekdays != 0 && (setting_.weekdays & (1 << (day.dayOfWeek() - 1))) == 0) {
            continue;
        }
        const QDateTime at = localInstant(day, setting_.time);
        if (at > after) {
            return at;
        }
    }
    return {};
}

void Alarm::setSetting(const AlarmSetting& setting) {
    setting_ = setting;
    nextRing_ = ringAfter(clock_.now());
}

bool Alarm::fading() const {
    return ringing() && ringStart_.secsTo(clock_.now()) <= kRiseSecs;
}

void Alarm::ring(const QDateTime& now) {
    ringStart_ = now;
    fallback_ = false;
    fader_.setFade(0.0);
    player_.playStation(setting_.station, setting_.url);
    Q_EMIT ringingChanged(true);
}

void Alarm::endRinging() {
    player_.stopAll();
    fader_.setFade(1.0);
    ringStart_ = {};
    fallback_ = false;
    Q_EMIT ringingChanged(false);
}

void Alarm::snooze() {
    if (!ringing()) {
        return;
    }
    endRinging();
    nextRing_ = clock_.now().addSecs(kSnoozeSecs);
}

void Alarm::stop() {
    if (!ringing()) {
        return;
    }
    endRinging();
    nextRing_ = ringAfter(clock_.now());
}

void Alarm::poll() {
    const QDateTime now = clock_.now();
    if (ringing()) {
        const qint64 in = ringStart_.msecsTo(now);
        fader_.setFade(fadeInFactor(double(in) / 1000.0, kRiseSecs));
        if (!fallback_ && in >= qint64(kFallbackAfterSecs) * 1000 && !player_.stationSounding()) {
            fallback_ = true;
            player_.stopAll();
            player_.playAlarmSound();
            player_.tell(
                QStringLiteral("The alarm's station could not be played; playing the "
                               "alarm sound instead."));
        }
        return;
    }
    if (!nextRing_.isValid() || now < nextRing_) {
        return;
    }
    const bool late = nextRing_.secsTo(now) > kLateRingSecs;
    const QDateTime due = nextRing_;
    nextRing_ = ringAfter(now);
    if (late) {
        player_.tell(QStringLiteral("missed: the alarm at %1")
                         .arg(due.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        return;
    }
    ring(now);
}

}  // namespace schedule
