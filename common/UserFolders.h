#pragma once

#include <QString>

// The per-user folders of the programs' own data. Features added beside the station file keep
// their data here rather than in the application folder, which a packaged install cannot write.

// $XDG_DATA_HOME/Zorvita (normally ~/.local/share/Zorvita), made when missing. Empty when it
// cannot be made.
QString UserDataFolder();

// The one SQLite database of per-user data (the station directory's copy, the history), in
// UserDataFolder(). Each feature keeps its own tables, named with its own prefix.
QString UserDatabasePath();

// $XDG_MUSIC_DIR/Zorvita (through QStandardPaths::MusicLocation), made when missing. Empty when
// it cannot be made.
QString UserMusicFolder();
