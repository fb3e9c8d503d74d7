#include "songs/station_songs.h"

namespace songs {

StationSongs::StationSongs(SongRecorder& recorder, IcyReader& reader, QObject* parent)
    : QObject(parent), recorder_(recorder), reader_(reader) {
    connect(&reader_, &IcyReader::started, this, [this](const IcyReader::Info& info) {
        StationStream station = station_;
        station.sendsMetadata = info.metaInterval > 0;
        recorder_.begin(station);
    });
    connect(&reader_, &IcyReader::title, &recorder_, &SongRecorder::addTitle);
    connect(&reader_, &IcyReader::audio, &recorder_, &SongRecorder::addAudio);
    connect(&reader_, &IcyReader::resumed, &recorder_, &SongRecorder::reconnected);
    connect(&reader_, &IcyReader::gone, this, [this](const QString& reason) {
        running_ = false;
        recorder_.end();
        Q_EMIT failed(reason);
    });
}

void StationSongs::start(const StationStream& station, const QUrl& url) {
    stop();
    station_ = station;
    running_ = true;
    reader_.open(url);
}

void StationSongs::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    reader_.close();
    recorder_.end();
}

}  // namespace songs
