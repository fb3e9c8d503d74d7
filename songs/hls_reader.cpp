#include "songs/hls_reader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace songs {

namespace {

constexpr qint64 kMaxPlaylistBytes = 1024 * 1024;
constexpr qint64 kMaxSegmentBytes = 32 * 1024 * 1024;
constexpr qsizetype kLiveSegments = 3;

}  // namespace

HlsReader::HlsReader(QObject* parent) : QObject(parent) {
    reload_.setSingleShot(true);
    connect(&reload_, &QTimer::timeout, this, [this] { load(media_.isEmpty() ? url_ : media_); });
}

HlsReader::~HlsReader() {
    close();
}

void HlsReader::open(const QUrl& url) {
    close();
    url_ = url;
    media_.clear();
    open_ = true;
    started_ = false;
    ended_ = false;
    failing_ = false;
    next_ = -1;
    queue_.clear();
    audioBytes_ = 0;
    ts_ = TsDemuxer();
    load(url);
}

void HlsReader::close() {
    open_ = false;
    reload_.stop();
    for (QNetworkReply* reply : {playlistReply_.data(), segmentReply_.data()}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    playlistReply_ = nullptr;
    segmentReply_ = nullptr;
}

void HlsReader::load(const QUrl& url) {
    if (!open_ || playlistReply_) {
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Zorvita"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    playlistReply_ = net_.get(request);
    connect(playlistReply_, &QNetworkReply::finished, this,
            [this, reply = playlistReply_.data()] { onPlaylist(reply); });
}

void HlsReader::onPlaylist(QNetworkReply* reply) {
    reply->deleteLater();
    playlistReply_ = nullptr;
    if (!open_) {
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failure(reply->errorString());
        return;
    }
    const QByteArray text = reply->read(kMaxPlaylistBytes);
    const auto playlist = parseHlsPlaylist(text, reply->url());
    if (!playlist) {
        close();
        Q_EMIT gone(QStringLiteral("The station's answer is not a playlist."));
        return;
    }
    if (!playlist->variant.isEmpty()) {
        media_ = playlist->variant;
        QTimer::singleShot(0, this, [this] { load(media_); });
        return;
    }
    failing_ = false;
    if (playlist->targetSeconds > 0) {
        targetSeconds_ = playlist->targetSeconds;
    }
    ended_ = playlist->ended;
    if (!started_) {
        started_ = true;
        IcyReader::Info info;
        info.contentType = "application/vnd.apple.mpegurl";
        info.metaInterval = 1;  // titles may come in ID3 tags or #EXTINF lines
        Q_EMIT started(info);
    }
    const auto& segments = playlist->segments;
    if (next_ < 0 && !segments.empty()) {
        next_ = segments[static_cast<size_t>(
                             std::max<qsizetype>(0, qsizetype(segments.size()) - kLiveSegments))]
                    .sequence;
    }
    for (const auto& segment : segments) {
        if (segment.sequence >= next_) {
            queue_.push_back(segment);
            next_ = segment.sequence + 1;
        }
    }
    fetchNext();
    scheduleReload();
}

void HlsReader::scheduleReload() {
    if (!open_ || ended_ || reload_.isActive()) {
        return;
    }
    reload_.start(pollMs_ >= 0 ? pollMs_ : static_cast<int>(targetSeconds_ * 500));
}

void HlsReader::fetchNext() {
    if (!open_ || segmentReply_) {
        return;
    }
    if (queue_.empty()) {
        if (ended_) {
            close();
            Q_EMIT gone(QStringLiteral("The station's stream ended."));
        }
        return;
    }
    QNetworkRequest request(queue_.front().url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Zorvita"));
    segmentReply_ = net_.get(request);
    connect(segmentReply_, &QNetworkReply::finished, this,
            [this, reply = segmentReply_.data()] { onSegment(reply); });
}

void HlsReader::onSegment(QNetworkReply* reply) {
    reply->deleteLater();
    segmentReply_ = nullptr;
    if (!open_) {
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failure(reply->errorString());
        return;
    }
    const HlsPlaylist::Segment segment = queue_.front();
    queue_.pop_front();
    failing_ = false;
    QByteArray audioBytes;
    std::vector<TsDemuxer::Title> titles;
    if (!segment.title.isEmpty()) {
        titles.push_back({audioBytes_, segment.title});
    }
    splitHlsSegment(reply->read(kMaxSegmentBytes), audioBytes_, ts_, &audioBytes, &titles);
    // Titles first: the recorder holds each one until the frame at its offset arrives.
    for (const auto& t : titles) {
        Q_EMIT title(t.audioOffset, t.text);
    }
    audioBytes_ += audioBytes.size();
    if (!audioBytes.isEmpty()) {
        Q_EMIT audio(audioBytes);
    }
    fetchNext();
}

void HlsReader::failure(const QString& reason) {
    if (!failing_) {
        failing_ = true;
        failingSince_.start();
        if (started_) {
            Q_EMIT dropped();
        }
    }
    if (failingSince_.elapsed() >= graceMs_) {
        close();
        Q_EMIT gone(started_ ? QStringLiteral("The station's stream ended.")
                             : QStringLiteral("The station could not be reached: ") + reason);
        return;
    }
    // The segment that failed stays first in the queue; both are asked again.
    QTimer::singleShot(std::min(250 + static_cast<int>(failingSince_.elapsed()) / 2, 2000), this,
                       [this] {
                           fetchNext();
                           scheduleReload();
                       });
}

}  // namespace songs
