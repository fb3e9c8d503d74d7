#include "songs/frames.h"

#include "songs/ogg.h"

#include <cstring>

namespace songs {

namespace {

// kbit/s by [version is MPEG-1][layer - 1][index]
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
constexpr int kMpegRates[3] = {44100, 48000, 32000};
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kMaxHeaderBytes = 7;

std::optional<FrameHeader> mpegHeader(const unsigned char* d) {
    const int versionBits = (d[1] >> 3) & 3;
    const int layerBits = (d[1] >> 1) & 3;
    const int bitrateIndex = d[2] >> 4;
    const int rateIndex = (d[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || (d[3] & 3) == 2) {
        return std::nullopt;  // reserved values; free format is not taken either
    }
    FrameHeader h;
    h.codec = Codec::MpegAudio;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    const bool mpeg1 = h.version == 1;
    h.sampleRate = kMpegRates[rateIndex] / (mpeg1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (d[3] >> 6) == 3 ? 1 : 2;
    const int bitrate = 1000 * kBitrates[mpeg1 ? 1 : 0][h.layer - 1][bitrateIndex];
    const int padding = (d[2] >> 1) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.length = (12 * bitrate / h.sampleRate + padding) * 4;
    } else if (h.layer == 2 || mpeg1) {
        h.samples = 1152;
        h.length = 144 * bitrate / h.sampleRate + padding;
    } else {
        h.samples = 576;
        h.length = 72 * bitrate / h.sampleRate + padding;
    }
    return h;
}

std::optional<FrameHeader> adtsHeader(const unsigned char* d, qsizetype size) {
    if (size < 7 || ((d[1] >> 1) & 3) != 0) {
        return std::nullopt;
    }
    const int rateIndex = (d[2] >> 2) & 15;
    const int channelConfig = ((d[2] & 1) << 2) | (d[3] >> 6);
    const int length = ((d[3] & 3) << 11) | (d[4] << 3) | (d[5] >> 5);
    const bool crc = (d[1] & 1) == 0;
    if (rateIndex >= 13 || channelConfig == 0 || length < (crc ? 9 : 7)) {
        return std::nullopt;  // a channel layout given in the payload is not taken
    }
    FrameHeader h;
    h.codec = Codec::Adts;
    h.version = (d[2] >> 6) + 1;
    h.sampleRate = kAdtsRates[rateIndex];
    h.channels = channelConfig == 7 ? 8 : channelConfig;
    h.length = length;
    h.samples = 1024 * ((d[6] & 3) + 1);
    return h;
}

}  // namespace

std::optional<FrameHeader> readFrameHeader(const unsigned char* data, qsizetype size) {
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    if ((data[1] & 0xF6) == 0xF0) {
        return adtsHeader(data, size);
    }
    return mpegHeader(data);
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.codec == b.codec && a.version == b.version && a.layer == b.layer &&
           a.sampleRate == b.sampleRate && a.channels == b.channels;
}

double Frame::seconds() const {
    return header.sampleRate > 0 ? static_cast<double>(header.samples) / header.sampleRate : 0.0;
}

FrameSplitter::FrameSplitter() = default;
FrameSplitter::~FrameSplitter() = default;
FrameSplitter::FrameSplitter(FrameSplitter&&) noexcept = default;
FrameSplitter& FrameSplitter::operator=(FrameSplitter&&) noexcept = default;

Codec FrameSplitter::codec() const {
    if (ogg_) {
        return oggCodec_;
    }
    return last_ ? last_->codec : Codec::Unknown;
}

qint64 FrameSplitter::skippedBytes() const {
    return skipped_ + (ogg_ ? ogg_->skippedBytes() : 0);
}

void FrameSplitter::feed(const QByteArray& audio, std::vector<Frame>* frames) {
    if (ogg_) {
        const size_t before = frames->size();
        ogg_->feed(audio, base_, frames);
        base_ += audio.size();
        if (frames->size() > before) {
            oggCodec_ = frames->back().header.codec;
        }
        return;
    }
    pending_.append(audio);
    const auto* data = reinterpret_cast<const unsigned char*>(pending_.constData());
    const qsizetype size = pending_.size();
    while (size - read_ >= kMaxHeaderBytes) {
        // A stream whose first true unit is an Ogg page is Ogg from there on.
        if (!last_ && std::memcmp(data + read_, "OggS", 4) == 0) {
            bool needMore = false;
            if (readOggPage(data + read_, size - read_, &needMore)) {
                ogg_ = std::make_unique<OggSplitter>();
                const QByteArray rest = pending_.mid(read_);
                const qint64 offset = base_ + read_;
                pending_.clear();
                read_ = 0;
                base_ = offset;
                feed(rest, frames);
                return;
            }
            if (needMore) {
                break;
            }
        }
        const auto header = readFrameHeader(data + read_, size - read_);
        // A stream that has shown its kind keeps it: headers of another kind are false syncs.
        if (!header || (last_ && !sameStream(*header, *last_))) {
            ++read_;
            ++skipped_;
            continue;
        }
        // Right after a frame of the stream one following header confirms; after skipped bytes
        // (a resync) two must, since garbage often holds a header-like pair by chance.
        const int confirmations = last_ && base_ + read_ == nextOffset_ ? 1 : 2;
        qsizetype next = read_ + header->length;
        bool confirmed = true;
        bool waiting = false;
        for (int i = 0; i < confirmations; ++i) {
            if (size - next < kMaxHeaderBytes) {
                waiting = true;
                break;
            }
            const auto following = readFrameHeader(data + next, size - next);
            if (!following || !sameStream(*header, *following)) {
                confirmed = false;
                break;
            }
            next += following->length;
        }
        if (waiting) {
            break;  // the confirming headers have not arrived yet
        }
        if (!confirmed) {
            ++read_;
            ++skipped_;
            continue;
        }
        Frame frame;
        frame.bytes = pending_.mid(read_, header->length);
        frame.offset = base_ + read_;
        frame.header = *header;
        frames->push_back(std::move(frame));
        last_ = header;
        read_ += header->length;
        nextOffset_ = base_ + read_;
    }
    // Drop what has been read once it is worth a copy of the rest.
    if (read_ > 64 * 1024 && read_ * 2 > size) {
        pending_.remove(0, read_);
        base_ += read_;
        read_ = 0;
    }
}

void FrameSplitter::finish(std::vector<Frame>* frames) {
    if (ogg_) {
        ogg_->finish(frames);
        return;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(pending_.constData());
    const qsizetype size = pending_.size();
    // Only frames that follow the last one taken without a gap: nothing confirms the others.
    while (last_ && base_ + read_ == nextOffset_ && size - read_ >= 4) {
        const auto header = readFrameHeader(data + read_, size - read_);
        if (!header || !sameStream(*header, *last_) || header->length > size - read_) {
            break;
        }
        Frame frame;
        frame.bytes = pending_.mid(read_, header->length);
        frame.offset = base_ + read_;
        frame.header = *header;
        frames->push_back(std::move(frame));
        read_ += header->length;
        nextOffset_ = base_ + read_;
    }
    skipped_ += size - read_;
    base_ += size;
    pending_.clear();
    read_ = 0;
}

}  // namespace songs
