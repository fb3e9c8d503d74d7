#pragma once

// What the song code's decoders share: owners of FFmpeg's objects, and one sample read in any
// packed sample format as a value in [-1, 1].

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>

namespace songs {

struct FreeCodecContext {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreePacket {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeFrame {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The packed formats sampleAt reads.
inline bool readableSampleFormat(AVSampleFormat packed) {
    switch (packed) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_U8:
            return true;
        default:
            return false;
    }
}

// Sample i of a plane in the packed format `packed`; 0 for a format it does not read.
inline double sampleAt(const uint8_t* data, AVSampleFormat packed, int i) {
    switch (packed) {
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(data)[i];
        case AV_SAMPLE_FMT_DBL:
            return reinterpret_cast<const double*>(data)[i];
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(data)[i] / 32768.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const int32_t*>(data)[i] / 2147483648.0;
        case AV_SAMPLE_FMT_U8:
            return (data[i] - 128) / 128.0;
        default:
            return 0;
    }
}

}  // namespace songs
