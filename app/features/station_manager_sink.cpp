#include "app/features/station_manager_sink.h"

#include "stations/StationListModel.h"

namespace app {

QList<playlists::StationSink::Added> StationManagerSink::add(
    const QList<playlists::Station>& stations) {
    QStringList names;
    QStringList urls;
    for (const playlists::Station& station : stations) {
        names << station.name;
        urls << station.url;
    }
    QList<Added> answers;
    for (const StationListModel::Outcome outcome : stations_.addNew(names, urls)) {
        switch (outcome) {
            case StationListModel::Outcome::Added:
                answers << Added::Added;
                break;
            case StationListModel::Outcome::Duplicate:
                answers << Added::Duplicate;
                break;
            case StationListModel::Outcome::Refused:
                answers << Added::Refused;
                break;
        }
    }
    return answers;
}

QList<playlists::Station> shownStations(const StationListModel& stations) {
    QList<playlists::Station> list;
    for (const StationEntry& s : stations.stations()) {
        list.append({s.name, s.url});
    }
    return list;
}

}  // namespace app
