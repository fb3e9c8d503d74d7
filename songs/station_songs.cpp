#include "songs/station_songs.h"

namespace songs {

StationSongs::StationSongs(SongRecorder& recorder, IcyReader& reader, QObject* parent)
    : QObject(parent), recorder_(recorder), reader_(reader) {
    wire(reader_);
}

template <typename Reader>
void StationSongs::wire(Reader& reader) {
    connect(&reader, &Reader::started, this, [this](const IcyReader::Info& info) {
        StationStream station = station_;
        station.sendsMetadata = info.metaInterval > 0;
        recorder_.begin(station);
    });
    connect(&reader, &Reader::title, &recorder_, &SongRecorder::addTitle);
    connect(&reader, &Reader::audio, &recorder_, &SongRecorder::addAudio);
    connect(&reader, &Reader::resumed, &recorder_, &SongRecorder::reconnected);
    connect(&reader, &Reader::gone, this, [this](const QString& reason) {
        running_ = false;
        recorder_.end();
        Q_EMIT failed(reason);
    });
}

void StationSongs::setHlsReader(HlsReader& hls) {
    hls_ = &hls;
    wire(hls);
}

bool StationSongs::isHls(const QUrl& url) {
    return url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

void StationSongs::start(const StationStream& station, const QUrl& url) {
    stop();
    station_ = station;
    readingHls_ = isHls(url);
    if (readingHls_ && !hls_) {
        Q_EMIT failed(QStringLiteral("This station's stream cannot be read."));
        return;
    }
    running_ = true;
    if (readingHls_) {
        hls_->open(url);
    } else {
        reader_.open(url);
    }
}

void StationSongs::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    if (readingHls_) {
        hls_->close();
    } else {
        reader_.close();
    }
    recorder_.end();
}

}  // namespace songs
