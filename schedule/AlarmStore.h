#pragma once

#include "schedule/Alarm.h"

namespace platform {
class SettingsStore;
}

namespace schedule {

// The alarm's setting in the store both programs share: "Zorvita"/"Alarm"/Enabled, Time (HH:mm),
// Weekdays (the bit mask), Station and Url.
AlarmSetting loadAlarmSetting(const platform::SettingsStore& settings);
// Throws platform::Error when the store cannot be written.
void saveAlarmSetting(platform::SettingsStore& settings, const AlarmSetting& setting);

}  // namespace schedule
