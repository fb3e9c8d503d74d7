#include "songs/av_loudness.h"

#include "songs/av_decoding.h"
#include "songs/frames.h"
#include "songs/ogg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace songs {

namespace {

AVCodecID codecId(const FrameHeader& header) {
    if (header.codec == Codec::Adts) {
        return AV_CODEC_ID_AAC;
    }
    if (header.codec == Codec::OggVorbis) {
        return AV_CODEC_ID_VORBIS;
    }
    if (header.codec == Codec::OggOpus) {
        return AV_CODEC_ID_OPUS;
    }
    return header.layer == 3   ? AV_CODEC_ID_MP3
           : header.layer == 2 ? AV_CODEC_ID_MP2
                               : AV_CODEC_ID_MP1;
}

// Sum of squares and sample count of one decoded frame, whatever its sample format.
void accumulate(const AVFrame* frame, double* sum, qint64* count) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    const int perPlane = frame->nb_samples * (planar ? 1 : channels);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (!readableSampleFormat(packed)) {
        return;
    }
    for (int p = 0; p < planes; ++p) {
        const uint8_t* data = frame->extended_data[p];
        for (int i = 0; i < perPlane; ++i) {
            const double v = sampleAt(data, packed, i);
            *sum += v * v;
        }
        *count += perPlane;
    }
}

// The decoder's setup from an Ogg stream's header packets: Opus takes its head packet, Vorbis
// its three packets in Xiph lacing.
QByteArray oggExtradata(const Frame& frame) {
    const std::vector<QByteArray> headers =
        oggPackets(frame.ogg ? frame.ogg->headers : QByteArray());
    if (frame.header.codec == Codec::OggOpus) {
        return headers.empty() ? QByteArray() : headers.front();
    }
    if (headers.size() < 3) {
        return {};
    }
    QByteArray out(1, char(2));
    for (int i = 0; i < 2; ++i) {
        for (qsizetype n = headers[static_cast<size_t>(i)].size(); n >= 0; n -= 255) {
            out += char(std::min<qsizetype>(n, 255));
        }
    }
    return out + headers[0] + headers[1] + headers[2];
}

}  // namespace

std::vector<double> AvLoudness::energies(const std::vector<const Frame*>& frames) {
    std::vector<double> out(frames.size(), NAN);
    if (frames.empty()) {
        return out;
    }
    const AVCodec* codec = avcodec_find_decoder(codecId(frames.front()->header));
    if (!codec) {
        return out;
    }
    std::unique_ptr<AVCodecContext, FreeCodecContext> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> decoded(av_frame_alloc());
    if (!context || !packet || !decoded) {
        return out;
    }
    const bool ogg = codecId(frames.front()->header) == AV_CODEC_ID_VORBIS ||
                     codecId(frames.front()->header) == AV_CODEC_ID_OPUS;
    if (ogg) {
        const QByteArray extradata = oggExtradata(*frames.front());
        if (extradata.isEmpty()) {
            return out;
        }
        context->extradata = static_cast<uint8_t*>(
            av_mallocz(static_cast<size_t>(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            return out;
        }
        std::memcpy(context->extradata, extradata.constData(),
                    static_cast<size_t>(extradata.size()));
        context->extradata_size = static_cast<int>(extradata.size());
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return out;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // An Ogg frame is pages of whole packets; the other codecs' frames are packets.
        const std::vector<QByteArray> packets =
            ogg ? oggPackets(frames[i]->bytes) : std::vector<QByteArray>{frames[i]->bytes};
        double sum = 0;
        qint64 count = 0;
        for (const QByteArray& bytes : packets) {
            if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
                return out;
            }
            std::memcpy(packet->data, bytes.constData(), static_cast<size_t>(bytes.size()));
            const int sent = avcodec_send_packet(context.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                continue;  // a frame the decoder refuses (no reservoir yet) counts as unknown
            }
            while (avcodec_receive_frame(context.get(), decoded.get()) == 0) {
                accumulate(decoded.get(), &sum, &count);
                av_frame_unref(decoded.get());
            }
        }
        if (count > 0) {
            out[i] = sum / static_cast<double>(count);
        }
    }
    return out;
}

}  // namespace songs
