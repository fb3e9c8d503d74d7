#pragma once

#include <QString>

namespace directory {

// Where a station found in the directory goes: the player, or the user's station list. The
// program's session is one; tests use their own.
class StationSink {
  public:
    enum class Added { Added, AlreadyThere, Failed };

    virtual ~StationSink() = default;
    // Plays the station without adding it to the list.
    virtual void play(const QString& name, const QString& url) = 0;
    // Appends the station to the list the way the Add Station dialog does; a station whose
    // address is in the list already is not added again. A failure has been reported to the user
    // when this returns Failed.
    virtual Added add(const QString& name, const QString& url) = 0;
};

}  // namespace directory
