#include "app/features/station_manager_sink.h"

#include "stations/StationManager.h"
#include "stations/StationModel.h"

#include <QListWidget>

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
    for (const StationManager::Outcome outcome : manager_.AddStations(names, urls)) {
        switch (outcome) {
            case StationManager::Outcome::Added:
                answers << Added::Added;
                break;
            case StationManager::Outcome::Duplicate:
                answers << Added::Duplicate;
                break;
            case StationManager::Outcome::Refused:
                answers << Added::Refused;
                break;
        }
    }
    return answers;
}

QList<playlists::Station> shownStations(const QListWidget& names, const StationModel& model) {
    QList<playlists::Station> list;
    for (int i = 0; i < names.count(); ++i) {
        list.append({names.item(i)->text(), model.urlAt(i)});
    }
    return list;
}

}  // namespace app
