#pragma once

#include "songs/hls.h"
#include "songs/icy_reader.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <deque>

class QNetworkReply;

namespace songs {

// Reads an HLS station for the song recorder: the playlist (the first variant of a master
// playlist), then its segments in order from three before the live end, reloading the playlist
// as it grows. Segments are MPEG transport streams (their audio and timed ID3) or packed audio
// (ADTS or MPEG audio after an ID3 tag); titles come from the ID3 tags' TIT2 (and TPE1) and from
// #EXTINF titles, each at the audio byte where its segment or ID3 packet begins. Failed fetches
// are tried again for `graceMs`, then the stream counts as gone. The signals are IcyReader's.
class HlsReader final : public QObject {
    Q_OBJECT

  public:
    explicit HlsReader(QObject* parent = nullptr);
    ~HlsReader() override;

    void setGraceMs(int ms) { graceMs_ = ms; }
    // How often the playlist is asked again; by default half its segments' target length.
    void setPollMs(int ms) { pollMs_ = ms; }
    void open(const QUrl& url);
    void close();
    bool isOpen() const { return open_; }

  Q_SIGNALS:
    void started(const songs::IcyReader::Info& info);
    void audio(const QByteArray& bytes);
    void title(qint64 audioOffset, const QString& text);
    void dropped();
    void resumed();
    void gone(const QString& reason);

  private:
    void load(const QUrl& url);
    void onPlaylist(QNetworkReply* reply);
    void fetchNext();
    void onSegment(QNetworkReply* reply);
    void failure(const QString& reason);
    void scheduleReload();

    QNetworkAccessManager net_;
    QUrl url_;
    QUrl media_;
    int graceMs_ = 10000;
    int pollMs_ = -1;
    bool open_ = false;
    bool started_ = false;
    bool ended_ = false;
    bool failing_ = false;
    double targetSeconds_ = 6;
    qint64 next_ = -1;  // the media sequence of the next segment to queue
    std::deque<HlsPlaylist::Segment> queue_;
    QPointer<QNetworkReply> playlistReply_;
    QPointer<QNetworkReply> segmentReply_;
    QTimer reload_;
    QElapsedTimer failingSince_;
    qint64 audioBytes_ = 0;
    TsDemuxer ts_;
};

}  // namespace songs
