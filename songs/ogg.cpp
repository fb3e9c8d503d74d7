#include "songs/ogg.h"

#include "songs/frames.h"
#include "songs/icy.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace songs {

namespace {

constexpr qsizetype kPageHeader = 27;

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            t[i] = r;
        }
        return t;
    }();
    return table;
}

bool startsWith(const QByteArray& packet, const char* magic, qsizetype length) {
    return packet.size() >= length && std::memcmp(packet.constData(), magic, length) == 0;
}

QString cleanText(const QByteArray& bytes) {
    // The ICY rules make a comment as safe to show and to name a file as an ICY title.
    return parseStreamTitle("StreamTitle='" + bytes + "';").value_or(QString());
}

}  // namespace

quint32 oggCrc(const char* data, qsizetype size) {
    const auto& table = crcTable();
    quint32 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(data[i])) & 0xFF];
    }
    return crc;
}

std::optional<OggPage> readOggPage(const unsigned char* d, qsizetype size, bool* needMore) {
    *needMore = false;
    if (size < 4) {
        *needMore = std::memcmp(d, "OggS", static_cast<size_t>(size)) == 0;
        return std::nullopt;
    }
    if (std::memcmp(d, "OggS", 4) != 0) {
        return std::nullopt;
    }
    if (size < kPageHeader) {
        *needMore = true;
        return std::nullopt;
    }
    if (d[4] != 0 || (d[5] & ~7) != 0) {
        return std::nullopt;
    }
    const int segments = d[26];
    if (size < kPageHeader + segments) {
        *needMore = true;
        return std::nullopt;
    }
    OggPage page;
    page.flags = d[5];
    page.granule = qFromLittleEndian<qint64>(d + 6);
    page.serial = qFromLittleEndian<quint32>(d + 14);
    page.sequence = qFromLittleEndian<quint32>(d + 18);
    page.headerBytes = kPageHeader + segments;
    qsizetype body = 0;
    for (int i = 0; i < segments; ++i) {
        page.lacing.push_back(d[kPageHeader + i]);
        body += d[kPageHeader + i];
    }
    page.length = page.headerBytes + body;
    if (size < page.length) {
        *needMore = true;
        return std::nullopt;
    }
    QByteArray copy(reinterpret_cast<const char*>(d), page.length);
    std::memset(copy.data() + 22, 0, 4);
    if (oggCrc(copy.constData(), copy.size()) != qFromLittleEndian<quint32>(d + 22)) {
        return std::nullopt;
    }
    return page;
}

QByteArray rewriteOggPage(QByteArray page, quint32 sequence, qint64 granule, quint8 flags) {
    auto* d = reinterpret_cast<uchar*>(page.data());
    d[5] = flags;
    qToLittleEndian<qint64>(granule, d + 6);
    qToLittleEndian<quint32>(sequence, d + 18);
    std::memset(d + 22, 0, 4);
    qToLittleEndian<quint32>(oggCrc(page.constData(), page.size()), d + 22);
    return page;
}

std::vector<QByteArray> oggPackets(const QByteArray& pages) {
    std::vector<QByteArray> packets;
    QByteArray packet;
    const auto* d = reinterpret_cast<const unsigned char*>(pages.constData());
    for (qsizetype at = 0; at < pages.size();) {
        bool needMore = false;
        const auto page = readOggPage(d + at, pages.size() - at, &needMore);
        if (!page) {
            break;
        }
        qsizetype body = at + page->headerBytes;
        for (const int lace : page->lacing) {
            packet.append(pages.constData() + body, lace);
            body += lace;
            if (lace < 255) {
                packets.push_back(std::exchange(packet, QByteArray()));
            }
        }
        at += page->length;
    }
    return packets;
}

std::optional<QString> commentTitle(const QByteArray& packet) {
    qsizetype at = 0;
    if (startsWith(packet, "\x03vorbis", 7)) {
        at = 7;
    } else if (startsWith(packet, "OpusTags", 8)) {
        at = 8;
    } else {
        return std::nullopt;
    }
    const auto* d = reinterpret_cast<const unsigned char*>(packet.constData());
    const auto readLength = [&](quint32* value) {
        if (packet.size() - at < 4) {
            return false;
        }
        *value = qFromLittleEndian<quint32>(d + at);
        at += 4;
        return true;
    };
    quint32 vendor = 0;
    quint32 count = 0;
    if (!readLength(&vendor) || vendor > packet.size() - at) {
        return std::nullopt;
    }
    at += vendor;
    if (!readLength(&count)) {
        return std::nullopt;
    }
    QString artist;
    QString title;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!readLength(&length) || length > packet.size() - at) {
            break;
        }
        const QByteArray comment = packet.mid(at, length);
        at += length;
        const qsizetype equals = comment.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = comment.left(equals).toUpper();
        if (key == "TITLE" && title.isEmpty()) {
            title = cleanText(comment.mid(equals + 1));
        } else if (key == "ARTIST" && artist.isEmpty()) {
            artist = cleanText(comment.mid(equals + 1));
        }
    }
    if (title.isEmpty()) {
        return std::nullopt;
    }
    return artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
}

void OggSplitter::feed(const QByteArray& bytes, qint64 offset, std::vector<Frame>* frames) {
    if (pending_.isEmpty()) {
        base_ = offset;
    }
    pending_.append(bytes);
    const auto* d = reinterpret_cast<const unsigned char*>(pending_.constData());
    qsizetype read = 0;
    while (read < pending_.size()) {
        bool needMore = false;
        const auto page = readOggPage(d + read, pending_.size() - read, &needMore);
        if (needMore) {
            break;
        }
        if (!page) {
            // Not a page (or a damaged one): on to the next capture pattern.
            const qsizetype next = pending_.indexOf("OggS", read + 1);
            const qsizetype to = next < 0 ? std::max(read, pending_.size() - 3) : next;
            skipped_ += to - read;
            read = to;
            if (next < 0) {
                break;
            }
            continue;
        }
        onPage(*page, pending_.mid(read, page->length), base_ + read, frames);
        read += page->length;
    }
    pending_.remove(0, read);
    base_ += read;
}

void OggSplitter::finish(std::vector<Frame>* frames) {
    skipped_ += pending_.size();
    pending_.clear();
    // A frame whose last page has a granule position is whole.
    if (!frame_.isEmpty() && frameEndGranule_ >= 0) {
        emitFrame(frames);
    }
    frame_.clear();
}

void OggSplitter::onPage(const OggPage& page, const QByteArray& bytes, qint64 offset,
                         std::vector<Frame>* frames) {
    if (page.first() && (!stream_ || stream_->ended || stream_->headerPackets > 0 ||
                         page.serial != stream_->serial)) {
        // A new logical stream: a chain's next link (or the first stream). A second stream
        // beginning beside one still running (multiplexing) is left out.
        if (stream_ && !stream_->ended && stream_->headerPackets == 0 &&
            page.serial != stream_->serial) {
            skipped_ += bytes.size();
            return;
        }
        if (!frame_.isEmpty() && frameEndGranule_ >= 0) {
            emitFrame(frames);
        }
        frame_.clear();
        Stream stream;
        stream.serial = page.serial;
        const QByteArray first =
            bytes.mid(page.headerBytes, page.lacing.empty() ? 0 : page.lacing[0]);
        if (startsWith(first, "\x01vorbis", 7) && first.size() >= 16) {
            const auto* d = reinterpret_cast<const unsigned char*>(first.constData());
            stream.codec = static_cast<int>(Codec::OggVorbis);
            stream.channels = d[11];
            stream.sampleRate = static_cast<int>(qFromLittleEndian<quint32>(d + 12));
            stream.headerPackets = 3;
        } else if (startsWith(first, "OpusHead", 8) && first.size() >= 19) {
            stream.codec = static_cast<int>(Codec::OggOpus);
            stream.channels = static_cast<unsigned char>(first[9]);
            stream.sampleRate = 48000;  // Opus granule positions always count 48 kHz samples
            stream.headerPackets = 2;
        } else {
            stream_.reset();  // a codec that is not taken: its pages are skipped
            skipped_ += bytes.size();
            return;
        }
        if (stream.sampleRate <= 0 || stream.channels <= 0) {
            stream_.reset();
            skipped_ += bytes.size();
            return;
        }
        stream_ = std::move(stream);
    }
    if (!stream_ || page.serial != stream_->serial) {
        skipped_ += bytes.size();
        return;
    }
    Stream& s = *stream_;
    if (s.headerPackets > 0) {
        s.headers += bytes;
        qsizetype body = page.headerBytes;
        for (const int lace : page.lacing) {
            s.packet.append(bytes.constData() + body, lace);
            body += lace;
            if (lace < 255 && s.headerPackets > 0) {
                --s.headerPackets;
                if (s.headers.size() > 0 && s.comments.isEmpty() &&
                    (startsWith(s.packet, "\x03vorbis", 7) ||
                     startsWith(s.packet, "OpusTags", 8))) {
                    s.comments = s.packet;
                }
                s.packet.clear();
            }
        }
        s.granule = 0;
        return;
    }
    // A frame ends with a page that has a granule position; the next starts with a fresh packet.
    if (!frame_.isEmpty() && frameEndGranule_ >= 0 && !page.continued()) {
        emitFrame(frames);
    }
    if (frame_.isEmpty()) {
        frameOffset_ = offset;
        frameStartGranule_ = s.granule;
    }
    frame_ += bytes;
    frameEndGranule_ = page.granule;
    if (page.granule >= 0) {
        s.granule = page.granule;
    }
    if (page.last()) {
        s.ended = true;
        if (frameEndGranule_ >= 0) {
            emitFrame(frames);
        }
        frame_.clear();
    }
}

void OggSplitter::emitFrame(std::vector<Frame>* frames) {
    Stream& s = *stream_;
    Frame frame;
    frame.bytes = std::exchange(frame_, QByteArray());
    frame.offset = frameOffset_;
    frame.header.codec = static_cast<Codec>(s.codec);
    frame.header.length = static_cast<int>(frame.bytes.size());
    frame.header.samples =
        static_cast<int>(std::max<qint64>(0, frameEndGranule_ - frameStartGranule_));
    frame.header.sampleRate = s.sampleRate;
    frame.header.channels = s.channels;
    frame.header.serial = s.serial;
    auto ogg = std::make_shared<OggFrame>();
    ogg->headers = s.headers;
    ogg->granuleBefore = frameStartGranule_;
    if (!s.announced) {
        s.announced = true;
        ogg->chainStart = true;
        ogg->streamTitle = commentTitle(s.comments);
    }
    frame.ogg = std::move(ogg);
    frameEndGranule_ = -1;
    frames->push_back(std::move(frame));
}

}  // namespace songs
