#pragma once

#include <QDateTime>

namespace schedule {

// The wall clock the timers read, so tests can move time instead of waiting for it.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace schedule
