#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace songs {

struct Frame;

// One Ogg page as it sits in the stream.
struct OggPage {
    quint8 flags = 0;  // 1: continues a packet, 2: first page of a stream, 4: last page
    qint64 granule = -1;
    quint32 serial = 0;
    quint32 sequence = 0;
    std::vector<int> lacing;
    qsizetype headerBytes = 0;
    qsizetype length = 0;  // header and body

    bool continued() const { return flags & 1; }
    bool first() const { return flags & 2; }
    bool last() const { return flags & 4; }
    // Whether the page's last packet goes on in the next page.
    bool endsOpen() const { return !lacing.empty() && lacing.back() == 255; }
};

// The page at `data`: nothing when the bytes are not a whole page with a valid checksum; `size`
// tells how many bytes there are, `*needMore` is set when the bytes so far look like the start of
// a page that has not fully arrived.
std::optional<OggPage> readOggPage(const unsigned char* data, qsizetype size, bool* needMore);

// Ogg's CRC-32 (polynomial 0x04C11DB7, not reflected, no final inversion).
quint32 oggCrc(const char* data, qsizetype size);

// The page in `page` with its sequence number, granule position and flags replaced and its
// checksum made again.
QByteArray rewriteOggPage(QByteArray page, quint32 sequence, qint64 granule, quint8 flags);

// The packets of whole pages (a packet still open at the end is left out).
std::vector<QByteArray> oggPackets(const QByteArray& pages);

// The "Artist - Title" a Vorbis comment packet (or an Opus tags packet) announces: ARTIST and
// TITLE joined, TITLE alone, or nothing when there is no TITLE.
std::optional<QString> commentTitle(const QByteArray& packet);

// Splits an Ogg Vorbis or Ogg Opus stream into frames of whole packets on page boundaries (a
// frame is one or more pages, starting where a packet starts and ending with a page that has a
// granule position). Each logical stream's header pages travel with its frames, so a file can be
// started anywhere; a chained stream (a new logical stream after the last one ended, as stations
// send one per song) marks the first frame of each new stream and gives the title its comments
// announce. Pages with a bad checksum are skipped to the next true page; pages of other
// multiplexed streams are left out.
class OggSplitter {
  public:
    void feed(const QByteArray& bytes, qint64 offset, std::vector<Frame>* frames);
    void finish(std::vector<Frame>* frames);
    qint64 skippedBytes() const { return skipped_; }

  private:
    struct Stream {
        quint32 serial = 0;
        int codec = 0;  // Codec as int, to keep frames.h out of this header
        int sampleRate = 0;
        int channels = 0;
        int headerPackets = 0;  // still to come
        QByteArray headers;     // the header pages as sent
        QByteArray packet;      // the header packet being put together
        QByteArray comments;    // the comment packet
        qint64 granule = 0;     // of the last audio page
        bool ended = false;
        bool announced = false;  // the first frame of this stream has gone out
    };

    void onPage(const OggPage& page, const QByteArray& bytes, qint64 offset,
                std::vector<Frame>* frames);
    void emitFrame(std::vector<Frame>* frames);

    QByteArray pending_;
    qint64 base_ = 0;  // stream offset of pending_[0]
    qint64 skipped_ = 0;
    std::optional<Stream> stream_;
    QByteArray frame_;  // pages of the frame being put together
    qint64 frameOffset_ = 0;
    qint64 frameStartGranule_ = 0;
    qint64 frameEndGranule_ = -1;
};

}  // namespace songs
