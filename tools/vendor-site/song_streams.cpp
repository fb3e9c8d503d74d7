#include "tools/vendor-site/song_streams.h"

#include "tools/vendor-site/ogg_programme.h"
#include "tools/vendor-site/vendor_site.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace vendor_site {

namespace {

constexpr int kMetaInterval = 8192;
constexpr int kPumpMs = 20;
constexpr double kBurstSeconds = 1.0;
constexpr qint64 kMaxUnsentBytes = 256 * 1024;

// Sends the programme to one listener at `speed` times real time, frame by frame, with the
// title of the stream time at each metadata block's place.
class ProgrammeStream final : public QObject {
  public:
    ProgrammeStream(QTcpSocket* socket, const SongProgramme& programme, const SongStation& station,
                    bool metadata, double speed, double stopAfter, qint64 firstFrame)
        : QObject(socket),
          socket_(socket),
          programme_(programme),
          station_(station),
          metadata_(metadata),
          speed_(speed),
          stopAfter_(stopAfter),
          first_(firstFrame) {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, &ProgrammeStream::pump);
        timer_.start(kPumpMs);
        pump();
    }

  private:
    // Seconds sent on this connection.
    double streamTime() const {
        return static_cast<double>(frames_ - first_) * programme_.frameSeconds();
    }

    void pump() {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            timer_.stop();
            return;
        }
        const double due = static_cast<double>(clock_.elapsed()) / 1000.0 * speed_ + kBurstSeconds;
        while (streamTime() < due && socket_->bytesToWrite() < kMaxUnsentBytes) {
            if (stopAfter_ > 0 && streamTime() >= stopAfter_) {
                timer_.stop();
                socket_->abort();
                return;
            }
            const auto& offsets = programme_.frameOffsets();
            const size_t i = static_cast<size_t>(frames_ % static_cast<qint64>(offsets.size()));
            const qsizetype end =
                i + 1 < offsets.size() ? offsets[i + 1] : programme_.bytes().size();
            write(programme_.bytes().mid(offsets[i], end - offsets[i]));
            ++frames_;
        }
    }

    void write(QByteArray audio) {
        if (!metadata_) {
            socket_->write(audio);
            return;
        }
        const auto frameBytes = static_cast<double>(audio.size());
        qsizetype done = 0;
        while (done < audio.size()) {
            const qsizetype piece =
                std::min<qsizetype>(audio.size() - done, kMetaInterval - untilMeta_);
            socket_->write(audio.mid(done, piece));
            done += piece;
            untilMeta_ += static_cast<int>(piece);
            if (untilMeta_ == kMetaInterval) {
                untilMeta_ = 0;
                // The block's place in stream time: this frame's start and the part of it sent.
                const double at =
                    (static_cast<double>(frames_) + static_cast<double>(done) / frameBytes) *
                    programme_.frameSeconds();
                const QString title = SongProgramme::script()[static_cast<size_t>(programme_.songAt(
                                                                  at, station_.titleShift))]
                                          .title;
                socket_->write(icyMetadataBlock(title == sentTitle_ ? QString() : title));
                sentTitle_ = title;
            }
        }
    }

    QTcpSocket* socket_;
    const SongProgramme& programme_;
    SongStation station_;
    bool metadata_;
    double speed_;
    double stopAfter_;
    qint64 first_;
    qint64 frames_ = first_;
    int untilMeta_ = 0;
    QString sentTitle_;
    QElapsedTimer clock_;
    QTimer timer_;
};

// Sends the chained Ogg programme, looped, at `speed` times real time: the bytes of each link go
// out at its own average rate, in pieces of at most 4 KiB, as a server relaying an encoder does.
class OggStream final : public QObject {
  public:
    OggStream(QTcpSocket* socket, const OggProgramme& programme, double speed)
        : QObject(socket), socket_(socket), programme_(programme), speed_(speed) {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, &OggStream::pump);
        timer_.start(kPumpMs);
        pump();
    }

  private:
    void pump() {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            timer_.stop();
            return;
        }
        const double due = static_cast<double>(clock_.elapsed()) / 1000.0 * speed_ + kBurstSeconds;
        const auto& offsets = programme_.linkOffsets();
        const qsizetype total = programme_.bytes().size();
        while (sentSeconds_ < due && socket_->bytesToWrite() < kMaxUnsentBytes) {
            const size_t link = link_ % offsets.size();
            const qsizetype end = link + 1 < offsets.size() ? offsets[link + 1] : total;
            const qsizetype piece = std::min<qsizetype>(4096, end - offsets[link] - inLink_);
            socket_->write(programme_.bytes().mid(offsets[link] + inLink_, piece));
            inLink_ += piece;
            sentSeconds_ += programme_.linkSeconds()[link] * static_cast<double>(piece) /
                            static_cast<double>(end - offsets[link]);
            if (offsets[link] + inLink_ >= end) {
                ++link_;
                inLink_ = 0;
            }
        }
    }

    QTcpSocket* socket_;
    const OggProgramme& programme_;
    double speed_;
    size_t link_ = 0;
    qsizetype inLink_ = 0;
    double sentSeconds_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

constexpr int kHlsSegmentFrames = 86;  // about 2 s of AAC at 44.1 kHz
constexpr qint64 kHlsWindow = 6;

QByteArray synchsafe(qsizetype n) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[3 - i] = char((n >> (7 * i)) & 0x7F);
    }
    return b;
}

QByteArray id3Frame(const char* id, const QByteArray& body) {
    return QByteArray(id, 4) + synchsafe(body.size()) + QByteArray(2, '\0') + body;
}

// A packed-audio segment's ID3 tag: the time stamp every such segment carries, and the title
// (timed ID3, as HLS stations announce songs).
QByteArray segmentTag(const QString& announced, qint64 pts) {
    QByteArray stamp(8, '\0');
    for (int i = 0; i < 8; ++i) {
        stamp[7 - i] = char((pts >> (8 * i)) & 0xFF);
    }
    QByteArray frames =
        id3Frame("PRIV", QByteArray("com.apple.streaming.transportStreamTimestamp", 45) + stamp);
    const qsizetype dash = announced.indexOf(QStringLiteral(" - "));
    if (dash > 0) {
        frames += id3Frame("TPE1", '\3' + announced.left(dash).toUtf8());
    }
    frames += id3Frame("TIT2", '\3' + (dash > 0 ? announced.mid(dash + 3) : announced).toUtf8());
    return QByteArray("ID3\4\0\0", 6) + synchsafe(frames.size()) + frames;
}

}  // namespace

const std::vector<SongStation>& songStations() {
    static const std::vector<SongStation> stations = {
        {"/songs/early.mp3", SongProgramme::Codec::Mp3, -2.0, true},
        {"/songs/late.aac", SongProgramme::Codec::Aac, 1.5, true},
        {"/songs/none.mp3", SongProgramme::Codec::Mp3, 0.0, false},
        {"/songs/early.aac", SongProgramme::Codec::Aac, -2.0, true},
        {"/songs/late.mp3", SongProgramme::Codec::Mp3, 1.5, true},
    };
    return stations;
}

const SongProgramme& songProgramme(SongProgramme::Codec codec) {
    static std::map<SongProgramme::Codec, std::unique_ptr<SongProgramme>> programmes;
    auto& programme = programmes[codec];
    if (!programme) {
        programme = std::make_unique<SongProgramme>(codec);
    }
    return *programme;
}

void addSongStreams(VendorSite& site) {
    // An HLS station: the AAC programme in packed-audio segments of about 2 s, titles 2 s early
    // in each segment's ID3 tag. The playlist is live: with "?speed=<n>" a new segment comes
    // every 2 / n seconds, counted from when the routes were added, six at a time.
    auto hlsClock = std::make_shared<QElapsedTimer>();
    hlsClock->start();
    site.addRoute("/songs/hls/early.m3u8", [hlsClock](const Request& request, QTcpSocket* socket) {
        const QUrlQuery query(QString::fromLatin1(request.query));
        const double speed =
            std::clamp(query.queryItemValue(QStringLiteral("speed")).toDouble(), 0.0, 1000.0);
        const SongProgramme& programme = songProgramme(SongProgramme::Codec::Aac);
        const double segmentSeconds = kHlsSegmentFrames * programme.frameSeconds();
        const auto last = static_cast<qint64>(static_cast<double>(hlsClock->elapsed()) / 1000.0 *
                                              (speed > 0 ? speed : 1.0) / segmentSeconds) +
                          2;
        const qint64 first = std::max<qint64>(0, last - kHlsWindow + 1);
        QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
        text += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
        for (qint64 k = first; k <= last; ++k) {
            text += "#EXTINF:" + QByteArray::number(segmentSeconds, 'f', 3) + ",\n";
            text += "segment?n=" + QByteArray::number(k) + "\n";
        }
        VendorSite::respond(socket, request, 200, "application/vnd.apple.mpegurl", text);
    });
    site.addRoute("/songs/hls/segment", [](const Request& request, QTcpSocket* socket) {
        const SongProgramme& programme = songProgramme(SongProgramme::Codec::Aac);
        const qint64 k = QUrlQuery(QString::fromLatin1(request.query))
                             .queryItemValue(QStringLiteral("n"))
                             .toLongLong();
        const auto& offsets = programme.frameOffsets();
        const auto count = static_cast<qint64>(offsets.size());
        const double start = static_cast<double>(k * kHlsSegmentFrames) * programme.frameSeconds();
        QByteArray body = segmentTag(
            SongProgramme::script()[static_cast<size_t>(programme.songAt(start, -2.0))].title,
            static_cast<qint64>(start * 90000));
        for (qint64 f = k * kHlsSegmentFrames; f < (k + 1) * kHlsSegmentFrames; ++f) {
            const auto i = static_cast<size_t>(f % count);
            const qsizetype end =
                i + 1 < offsets.size() ? offsets[i + 1] : programme.bytes().size();
            body += programme.bytes().mid(offsets[i], end - offsets[i]);
        }
        VendorSite::respond(socket, request, 200, "audio/aac", body);
    });

    for (const auto& [path, codec] :
         {std::pair{QByteArray("/songs/chain.ogg"), OggProgramme::Codec::Vorbis},
          std::pair{QByteArray("/songs/chain.opus"), OggProgramme::Codec::Opus}}) {
        site.addRoute(path, [codec](const Request& request, QTcpSocket* socket) {
            const QUrlQuery query(QString::fromLatin1(request.query));
            const double speed =
                std::clamp(query.queryItemValue(QStringLiteral("speed")).toDouble(), 0.0, 1000.0);
            socket->write(
                "HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\n"
                "icy-name: Zorvita Songs chained Ogg\r\n"
                "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
            if (request.method == "HEAD") {
                socket->disconnectFromHost();
                return;
            }
            new OggStream(socket, oggProgramme(codec), speed > 0 ? speed : 1.0);
        });
    }
    // The programme is live, as on a radio: a listener who comes with "live=1" (or comes back
    // after a drop) hears where the programme is now, not its start.
    auto onAir = std::make_shared<QElapsedTimer>();
    onAir->start();
    for (const SongStation& station : songStations()) {
        site.addRoute(station.path, [station, onAir](const Request& request, QTcpSocket* socket) {
            const QUrlQuery query(QString::fromLatin1(request.query));
            const double speed =
                std::clamp(query.queryItemValue(QStringLiteral("speed")).toDouble(), 0.0, 1000.0);
            const double stop = query.queryItemValue(QStringLiteral("stop")).toDouble();
            const bool aac = station.codec == SongProgramme::Codec::Aac;
            const bool metadata =
                station.titles && request.headers.value("icy-metadata").trimmed() == "1";
            QByteArray head =
                request.version == "HTTP/1.0" ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n";
            head += "Content-Type: " + QByteArray(aac ? "audio/aac" : "audio/mpeg") + "\r\n";
            head += "icy-name: Zorvita Songs " + request.path.mid(7) + "\r\n";
            head += "icy-br: 128\r\n";
            if (metadata) {
                head += "icy-metaint: " + QByteArray::number(kMetaInterval) + "\r\n";
            }
            head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
            socket->write(head);
            if (request.method == "HEAD") {
                socket->disconnectFromHost();
                return;
            }
            const SongProgramme& programme = songProgramme(station.codec);
            const double rate = speed > 0 ? speed : 1.0;
            qint64 first = 0;
            if (query.queryItemValue(QStringLiteral("live")) == QLatin1String("1")) {
                first = static_cast<qint64>(static_cast<double>(onAir->elapsed()) / 1000.0 * rate /
                                            programme.frameSeconds());
            }
            new ProgrammeStream(socket, programme, station, metadata, rate, stop, first);
        });
    }
}

}  // namespace vendor_site
