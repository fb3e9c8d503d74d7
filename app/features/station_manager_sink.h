#pragma once

#include "playlists/station_import.h"

class StationListModel;

namespace app {

// The station model's add path (the station file's rules, one save) as the importer's sink.
class StationManagerSink final : public playlists::StationSink {
  public:
    explicit StationManagerSink(StationListModel& stations) : stations_(stations) {}
    QList<Added> add(const QList<playlists::Station>& stations) override;

  private:
    StationListModel& stations_;
};

// The station list as the window shows it.
QList<playlists::Station> shownStations(const StationListModel& stations);

}  // namespace app
