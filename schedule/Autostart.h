#pragma once

#include <QString>

namespace schedule {

// The XDG autostart entry that starts the player minimised to the notification area at login,
// so scheduled recordings run without the user opening it.
QString autostartEntryPath();  // $XDG_CONFIG_HOME/autostart/zorvita.desktop
// The entry's text for the program at `executable`.
QString autostartEntry(const QString& executable);
bool autostartEnabled();
// Writes or removes the entry. Returns an error text for the user, or empty.
QString setAutostart(bool enabled, const QString& executable);

// The command-line option the entry passes: start in the notification area.
inline constexpr const char* kStartMinimisedOption = "--minimized";

}  // namespace schedule
