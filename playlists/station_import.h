#pragma once

#include "playlists/station_list.h"

#include <QString>

class QMimeData;

namespace playlists {

// Where imported stations go: the station list's own add path, so its rules hold for them as
// for a station typed in by hand.
class StationSink {
  public:
    enum class Added { Added, Duplicate, Refused };
    virtual ~StationSink() = default;
    // Adds the stations as one change (the station list is saved once); one answer a station,
    // in order.
    virtual QList<Added> add(const QList<Station>& stations) = 0;
};

// What an import did, and the sentence that tells the user.
struct ImportReport {
    int added = 0;
    int duplicates = 0;  // the address was already in the list
    int refused = 0;     // the station list's rules refused the entry
    int notStreams = 0;  // relative paths, file: addresses, other non-stream addresses
    int noAddress = 0;   // entries without an address
    QString error;       // the whole file was refused
    QString message() const;
};

ImportReport importStations(const ReadResult& read, StationSink& sink);
ImportReport importFile(const QString& path, StationSink& sink);

// What was dropped onto the window: station list files are imported, stream addresses (as
// links or as text) added with their address as the name. Returns false when the data holds
// neither, so the drop can be turned down.
bool canImportDrop(const QMimeData& data);
ImportReport importDrop(const QMimeData& data, StationSink& sink);

}  // namespace playlists
