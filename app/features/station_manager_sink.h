#pragma once

#include "playlists/station_import.h"

class QListWidget;
class StationManager;
class StationModel;

namespace app {

// The station manager's add path as the importer's sink.
class StationManagerSink final : public playlists::StationSink {
  public:
    explicit StationManagerSink(StationManager& manager) : manager_(manager) {}
    QList<Added> add(const QList<playlists::Station>& stations) override;

  private:
    StationManager& manager_;
};

// The station list as the window shows it: the names of `names`, the model's addresses.
QList<playlists::Station> shownStations(const QListWidget& names, const StationModel& model);

}  // namespace app
