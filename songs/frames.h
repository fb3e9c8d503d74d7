#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace songs {

enum class Codec { Unknown, MpegAudio, Adts, OggVorbis, OggOpus };

// The facts a frame header gives: enough to find the next frame and to count time.
struct FrameHeader {
    Codec codec = Codec::Unknown;
    int length = 0;   // bytes of the whole frame, header included
    int samples = 0;  // per channel
    int sampleRate = 0;
    int channels = 0;
    int version = 0;     // MPEG version (1, 2, 25) or the ADTS profile
    int layer = 0;       // MPEG layer (1 to 3); 0 for ADTS
    quint32 serial = 0;  // Ogg: the logical stream
};

// The header at `data` (at least 4 bytes for MPEG audio, 7 for ADTS), or nothing when those
// bytes cannot start a frame.
std::optional<FrameHeader> readFrameHeader(const unsigned char* data, qsizetype size);

// Two headers of one stream: the same codec, layer, version, rate and channels.
bool sameStream(const FrameHeader& a, const FrameHeader& b);

// What an Ogg frame carries besides its pages: the logical stream's header pages (shared by its
// frames), the granule position before the frame, whether the frame starts a new logical stream
// of a chain, and the title that stream's comments announce.
struct OggFrame {
    QByteArray headers;
    qint64 granuleBefore = 0;
    bool chainStart = false;
    std::optional<QString> streamTitle;
};

// One frame of the station's audio, exactly as the stream carried it.
struct Frame {
    QByteArray bytes;
    qint64 offset = 0;  // audio bytes of the stream before it
    FrameHeader header;
    // Ogg frames only (kept apart so the other codecs' frames, minutes of them in the rolling
    // buffer, stay small).
    std::shared_ptr<const OggFrame> ogg;
    double seconds() const;
};

class OggSplitter;

// Cuts a byte stream into whole frames of MPEG audio (layers 1-3, MPEG-1, 2 and 2.5) or ADTS
// AAC, whatever the server said it sends; a stream that starts with an Ogg page goes to an
// OggSplitter instead. A frame is taken only when its header is valid and
// the bytes just after it start a frame of the same stream (two frames after skipped bytes), so
// a false sync inside garbage, an ID3 tag or a damaged frame is skipped up to the next true frame
// and no garbage is handed on; the last frames wait for the next headers, or for finish().
class FrameSplitter {
  public:
    FrameSplitter();
    ~FrameSplitter();
    FrameSplitter(FrameSplitter&&) noexcept;
    FrameSplitter& operator=(FrameSplitter&&) noexcept;

    // Appends the whole frames found so far to `frames`.
    void feed(const QByteArray& audio, std::vector<Frame>* frames);
    // The stream ended: the frame still waiting is taken when it is complete and of the stream
    // seen so far.
    void finish(std::vector<Frame>* frames);

    Codec codec() const;
    // Bytes skipped as not being frames of the stream.
    qint64 skippedBytes() const;

  private:
    QByteArray pending_;
    qsizetype read_ = 0;  // start of the unread part of pending_
    qint64 base_ = 0;     // stream offset of pending_[0]
    qint64 skipped_ = 0;
    qint64 nextOffset_ = -1;           // where the frame after the last one taken starts
    std::optional<FrameHeader> last_;  // the stream's last confirmed frame
    std::unique_ptr<OggSplitter> ogg_;
    Codec oggCodec_ = Codec::Unknown;
};

}  // namespace songs
