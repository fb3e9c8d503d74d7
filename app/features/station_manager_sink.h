#pragma once

#include "playlists/station_import.h"

class StationManager;

namespace app {

// The station manager's add path as the importer's sink.
class StationManagerSink final : public playlists::StationSink {
  public:
    explicit StationManagerSink(StationManager& manager) : manager_(manager) {}
    QList<Added> add(const QList<playlists::Station>& stations) override;

  private:
    StationManager& manager_;
};

}  // namespace app
