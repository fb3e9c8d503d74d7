#pragma once

#include <QString>

#include <memory>

namespace platform {
class Notifications;
}
namespace schedule {
class Clock;
}

namespace app {

class FrmFM;
class ScheduleFeature;

// Puts scheduled recordings, the sleep timer and the wake-up alarm onto the window: their main
// menu entries, the player and recorder they drive, the time left in the tray's tip, and the
// station list the plans are checked against. The feature is the window's child. `executable` is
// the program the autostart entry starts; without a clock, the wall clock.
ScheduleFeature& composeSchedule(FrmFM& window, QString executable,
                                 std::unique_ptr<platform::Notifications> notices,
                                 schedule::Clock* clock = nullptr);

}  // namespace app
