#pragma once

#include "songs/hls_reader.h"
#include "songs/icy_reader.h"
#include "songs/song_recorder.h"

#include <QObject>
#include <QUrl>

namespace songs {

// Feeds the song recorder from its own reading of the station's stream: begins the recorder when
// the server answers (with or without titles), carries audio and titles, keeps the song going
// over a reconnection, and ends it, incomplete, when the stream is gone or stopped.
class StationSongs final : public QObject {
    Q_OBJECT

  public:
    StationSongs(SongRecorder& recorder, IcyReader& reader, QObject* parent = nullptr);

    // HLS addresses (".m3u8") are read by `hls`; without it they are not read.
    void setHlsReader(HlsReader& hls);
    static bool isHls(const QUrl& url);

    // `station.sendsMetadata` is taken from the server's answer.
    void start(const StationStream& station, const QUrl& url);
    void stop();
    bool isRunning() const { return running_; }

  Q_SIGNALS:
    // The stream could not be read (no answer, an error status, gone for longer than the grace).
    void failed(const QString& reason);

  private:
    template <typename Reader>
    void wire(Reader& reader);

    SongRecorder& recorder_;
    IcyReader& reader_;
    HlsReader* hls_ = nullptr;
    bool readingHls_ = false;
    StationStream station_;
    bool running_ = false;
};

}  // namespace songs
