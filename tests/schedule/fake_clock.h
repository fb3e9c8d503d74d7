#pragma once

#include "schedule/Clock.h"
#include "schedule/Fade.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace schedule_test {

// Every test here reads local times in a zone that changes its clocks (the last Sundays of March
// and October), set before Qt reads the zone for the first time.
inline const bool kZoneSet = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

class FakeClock final : public schedule::Clock {
  public:
    explicit FakeClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance(qint64 secs) { now_ = now_.addSecs(secs); }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

  private:
    QDateTime now_;
};

class RecordingFader final : public schedule::Fader {
  public:
    void setFade(double factor) override { steps.push_back(factor); }
    double last() const { return steps.empty() ? 1.0 : steps.back(); }
    std::vector<double> steps;
};

inline QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace schedule_test
