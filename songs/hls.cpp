#include "songs/hls.h"

#include "songs/icy.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace songs {

namespace {

constexpr int kTsPacket = 188;

int synchsafe(const unsigned char* d) {
    return (d[0] & 0x7F) << 21 | (d[1] & 0x7F) << 14 | (d[2] & 0x7F) << 7 | (d[3] & 0x7F);
}

// The text of an ID3v2 text frame's body (its encoding byte first).
QString frameText(const QByteArray& body) {
    if (body.isEmpty()) {
        return {};
    }
    const QByteArray text = body.mid(1);
    QString decoded;
    switch (body[0]) {
        case 0:
            decoded = QString::fromLatin1(text);
            break;
        case 1: {
            QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
            decoded = decoder(text);
            break;
        }
        case 2: {
            QStringDecoder decoder(QStringDecoder::Utf16BE);
            decoded = decoder(text);
            break;
        }
        default:
            decoded = QString::fromUtf8(text);
            break;
    }
    const qsizetype nul = decoded.indexOf(QChar(0));
    if (nul >= 0) {
        decoded.truncate(nul);
    }
    // The ICY rules make the text as safe to show and to name a file as an ICY title.
    return parseStreamTitle("StreamTitle='" + decoded.toUtf8() + "';").value_or(QString());
}

}  // namespace

std::optional<HlsPlaylist> parseHlsPlaylist(const QByteArray& text, const QUrl& base) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || !lines[0].trimmed().startsWith("#EXTM3U")) {
        return std::nullopt;
    }
    HlsPlaylist playlist;
    qint64 sequence = 0;
    bool variantNext = false;
    double seconds = 0;
    QString title;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith("#EXT-X-STREAM-INF")) {
            variantNext = true;
        } else if (line.startsWith("#EXT-X-TARGETDURATION:")) {
            playlist.targetSeconds = line.mid(22).toDouble();
        } else if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            sequence = line.mid(22).toLongLong();
        } else if (line.startsWith("#EXT-X-ENDLIST")) {
            playlist.ended = true;
        } else if (line.startsWith("#EXTINF:")) {
            const qsizetype comma = line.indexOf(',');
            seconds = line.mid(8, comma < 0 ? -1 : comma - 8).toDouble();
            title = comma < 0 ? QString()
                              : parseStreamTitle("StreamTitle='" + line.mid(comma + 1) + "';")
                                    .value_or(QString());
        } else if (!line.startsWith('#')) {
            const QUrl url = base.resolved(QUrl::fromEncoded(line));
            if (variantNext) {
                if (playlist.variant.isEmpty()) {
                    playlist.variant = url;
                }
                variantNext = false;
                continue;
            }
            playlist.segments.push_back({url, sequence++, seconds, title});
            seconds = 0;
            title.clear();
        }
    }
    return playlist;
}

std::optional<QString> id3Title(const QByteArray& data, qsizetype* tagBytes) {
    if (tagBytes) {
        *tagBytes = 0;
    }
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    if (data.size() < 10 || std::memcmp(d, "ID3", 3) != 0 || d[3] < 3 || d[3] > 4 ||
        ((d[6] | d[7] | d[8] | d[9]) & 0x80)) {
        return std::nullopt;
    }
    const int version = d[3];
    const qsizetype size = 10 + synchsafe(d + 6) + ((d[5] & 0x10) ? 10 : 0);
    if (tagBytes) {
        *tagBytes = std::min(size, data.size());
    }
    qsizetype at = 10;
    if (d[5] & 0x40) {  // an extended header
        if (data.size() < 14) {
            return std::nullopt;
        }
        at += version == 4 ? synchsafe(d + 10) : 4 + qFromBigEndian<quint32>(d + 10);
    }
    QString artist;
    QString title;
    const qsizetype end = std::min(size, data.size());
    while (at + 10 <= end && d[at] != 0) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype length =
            version == 4 ? synchsafe(d + at + 4) : qFromBigEndian<quint32>(d + at + 4);
        if (length < 0 || length > end - at - 10) {
            break;
        }
        if (id == "TIT2") {
            title = frameText(data.mid(at + 10, length));
        } else if (id == "TPE1") {
            artist = frameText(data.mid(at + 10, length));
        }
        at += 10 + length;
    }
    if (title.isEmpty()) {
        return std::nullopt;
    }
    return artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
}

void TsDemuxer::feed(const QByteArray& bytes, qint64 base, QByteArray* audio,
                     std::vector<Title>* titles) {
    pending_.append(bytes);
    const auto* d = reinterpret_cast<const unsigned char*>(pending_.constData());
    qsizetype at = 0;
    while (pending_.size() - at >= kTsPacket) {
        if (d[at] != 0x47) {
            ++at;  // lost sync: on to the next packet start
            continue;
        }
        packet(d + at, base, audio, titles);
        at += kTsPacket;
    }
    pending_.remove(0, at);
}

void TsDemuxer::flush(qint64 base, const QByteArray& audio, std::vector<Title>* titles) {
    if (!id3_.isEmpty()) {
        if (auto title = id3Title(id3_)) {
            titles->push_back({base + audio.size(), *title});
        }
        id3_.clear();
    }
    pending_.clear();
}

void TsDemuxer::packet(const unsigned char* p, qint64 base, QByteArray* audio,
                       std::vector<Title>* titles) {
    const bool start = p[1] & 0x40;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const int adaptation = (p[3] >> 4) & 3;
    int at = 4;
    if (adaptation == 2 || adaptation == 0) {
        return;  // no payload
    }
    if (adaptation == 3) {
        at += 1 + p[4];
    }
    if (at >= kTsPacket) {
        return;
    }
    const auto* payload = p + at;
    int size = kTsPacket - at;
    if (pid == 0 || pid == pmtPid_) {
        if (!start) {
            return;  // tables longer than a packet are not met in audio streams
        }
        const int pointer = payload[0];
        if (1 + pointer + 8 > size) {
            return;
        }
        const auto* table = payload + 1 + pointer;
        const int length = ((table[1] & 0x0F) << 8) | table[2];
        const int end = std::min(3 + length - 4, size - 1 - pointer);  // before the CRC
        if (pid == 0) {
            for (int i = 8; i + 4 <= end; i += 4) {
                const int program = (table[i] << 8) | table[i + 1];
                if (program != 0) {
                    pmtPid_ = ((table[i + 2] & 0x1F) << 8) | table[i + 3];
                    break;
                }
            }
            return;
        }
        if (end < 12) {
            return;
        }
        const int infoLength = ((table[10] & 0x0F) << 8) | table[11];
        for (int i = 12 + infoLength; i + 5 <= end;) {
            const int type = table[i];
            const int streamPid = ((table[i + 1] & 0x1F) << 8) | table[i + 2];
            const int esInfo = ((table[i + 3] & 0x0F) << 8) | table[i + 4];
            if (audioPid_ < 0 && (type == 0x0F || type == 0x03 || type == 0x04)) {
                audioPid_ = streamPid;
            } else if (id3Pid_ < 0 && type == 0x15) {
                id3Pid_ = streamPid;
            }
            i += 5 + esInfo;
        }
        return;
    }
    if (pid != audioPid_ && pid != id3Pid_) {
        return;
    }
    if (start) {
        // A PES packet begins: its header is skipped.
        if (size < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) {
            return;
        }
        const int header = 9 + payload[8];
        if (header > size) {
            return;
        }
        payload += header;
        size -= header;
        if (pid == id3Pid_ && !id3_.isEmpty()) {
            if (auto title = id3Title(std::exchange(id3_, QByteArray()))) {
                titles->push_back({base + audio->size(), *title});
            }
        }
    }
    if (pid == audioPid_) {
        audio->append(reinterpret_cast<const char*>(payload), size);
    } else if (id3_.size() < 64 * 1024) {
        id3_.append(reinterpret_cast<const char*>(payload), size);
    }
}

void splitHlsSegment(const QByteArray& segment, qint64 audioOffset, TsDemuxer& ts,
                     QByteArray* audio, std::vector<TsDemuxer::Title>* titles) {
    if (segment.size() >= kTsPacket && segment[0] == 0x47) {
        ts.feed(segment, audioOffset, audio, titles);
        ts.flush(audioOffset, *audio, titles);
        return;
    }
    // Packed audio: an ID3 tag (with the segment's time stamp, and perhaps its title) first.
    qsizetype tag = 0;
    if (const auto title = id3Title(segment, &tag)) {
        titles->push_back({audioOffset + audio->size(), *title});
    }
    audio->append(segment.mid(tag));
}

}  // namespace songs
