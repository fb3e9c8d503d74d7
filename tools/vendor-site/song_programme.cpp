#include "tools/vendor-site/song_programme.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <lame/lame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace vendor_site {

namespace {

// The programme's sound, mono: half a gap, then each song followed by a gap, the last by half.
std::vector<float> programmeSamples() {
    std::vector<float> pcm;
    const auto gap = static_cast<size_t>(SongProgramme::kGapSeconds * SongProgramme::kSampleRate);
    pcm.resize(gap / 2, 0.0f);
    const auto& songs = SongProgramme::script();
    for (size_t s = 0; s < songs.size(); ++s) {
        const auto count = static_cast<size_t>(songs[s].seconds * SongProgramme::kSampleRate);
        const double step =
            2.0 * std::numbers::pi * songs[s].frequency / SongProgramme::kSampleRate;
        for (size_t i = 0; i < count; ++i) {
            // A short fade at both ends keeps the encoder from smearing clicks into the silence.
            const double fade = std::min({1.0, i / 441.0, (count - i) / 441.0});
            pcm.push_back(static_cast<float>(0.4 * fade * std::sin(step * static_cast<double>(i))));
        }
        pcm.resize(pcm.size() + (s + 1 == songs.size() ? gap - gap / 2 : gap), 0.0f);
    }
    return pcm;
}

QByteArray encodeMp3(const std::vector<float>& pcm, int* delay) {
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame || lame_set_in_samplerate(lame.get(), SongProgramme::kSampleRate) < 0 ||
        lame_set_num_channels(lame.get(), 2) < 0 || lame_set_brate(lame.get(), 128) < 0 ||
        lame_set_VBR(lame.get(), vbr_off) < 0 || lame_set_bWriteVbrTag(lame.get(), 0) < 0 ||
        lame_set_quality(lame.get(), 7) < 0 || lame_init_params(lame.get()) < 0) {
        throw std::runtime_error("lame configuration refused");
    }
    const auto samples = static_cast<int>(pcm.size());
    QByteArray out(samples * 5 / 4 + 7200, Qt::Uninitialized);
    int written = lame_encode_buffer_ieee_float(lame.get(), pcm.data(), pcm.data(), samples,
                                                reinterpret_cast<unsigned char*>(out.data()),
                                                static_cast<int>(out.size()));
    if (written < 0) {
        throw std::runtime_error("lame encoding failed");
    }
    const int flushed =
        lame_encode_flush(lame.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                          static_cast<int>(out.size()) - written);
    if (flushed < 0) {
        throw std::runtime_error("lame flush failed");
    }
    out.truncate(written + flushed);
    // The decoder's own delay (529 samples) comes on top of the encoder's.
    *delay = lame_get_encoder_delay(lame.get()) + 529;
    return out;
}

QByteArray adtsHeader(int payload) {
    const int length = payload + 7;
    QByteArray h(7, '\0');
    h[0] = char(0xFF);
    h[1] = char(0xF1);                     // MPEG-4, no CRC
    h[2] = char((1 << 6) | (4 << 2) | 0);  // AAC LC, 44100 Hz, channel configuration 2 ...
    h[3] = char((2 << 6) | ((length >> 11) & 3));
    h[4] = char((length >> 3) & 0xFF);
    h[5] = char(((length & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: variable rate
    h[6] = char(0xFC);
    return h;
}

QByteArray encodeAac(const std::vector<float>& pcm, int* delay) {
    av_log_set_level(AV_LOG_ERROR);  // the encoder reports its statistics at the end
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        throw std::runtime_error("no AAC encoder");
    }
    auto freeContext = [](AVCodecContext* c) { avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeContext)> context(avcodec_alloc_context3(codec),
                                                                   freeContext);
    context->sample_rate = SongProgramme::kSampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = 128000;
    av_channel_layout_default(&context->ch_layout, 2);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        throw std::runtime_error("AAC encoder refused its settings");
    }
    *delay = context->initial_padding;
    auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
    QByteArray out;
    auto drain = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            out += adtsHeader(packet->size);
            out.append(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet.get());
        }
    };
    const int size = context->frame_size;
    for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(size)) {
        frame->nb_samples = size;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = SongProgramme::kSampleRate;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            throw std::runtime_error("no memory for a frame");
        }
        for (int c = 0; c < 2; ++c) {
            auto* data = reinterpret_cast<float*>(frame->data[c]);
            for (int i = 0; i < size; ++i) {
                const size_t n = at + static_cast<size_t>(i);
                data[i] = n < pcm.size() ? pcm[n] : 0.0f;
            }
        }
        if (avcodec_send_frame(context.get(), frame.get()) < 0) {
            throw std::runtime_error("AAC encoding failed");
        }
        av_frame_unref(frame.get());
        drain();
    }
    avcodec_send_frame(context.get(), nullptr);
    drain();
    return out;
}

}  // namespace

const std::vector<SongProgramme::Song>& SongProgramme::script() {
    static const std::vector<Song> songs = {
        {QStringLiteral("Ardent Lake - Morning Tone"), 440, 14},
        {QStringLiteral("Corvin Bell - Second Hum"), 660, 12},
        {QStringLiteral("Advertisement"), 330, 5},
        {QStringLiteral("Corvin Bell - Second Hum"), 660, 8},
        {QStringLiteral("Miro Vance - Quiet Harbour"), 550, 16},
        {QStringLiteral("Short Jingle"), 880, 4},
        {QStringLiteral("Tessa Quill - Long Road"), 495, 18},
        {QStringLiteral("Advertisement"), 330, 6},
    };
    return songs;
}

namespace {

// Encoding takes seconds (AAC most), and every test process needs the programme: the encoded
// bytes are kept in the temporary folder, written under a private name and renamed into place so
// processes running side by side never read half a file.
QByteArray encodeCached(SongProgramme::Codec codec, int* delay) {
    const QString cache =
        QDir::temp().filePath(QStringLiteral("zorvita-song-programme-%1-v1.bin")
                                  .arg(codec == SongProgramme::Codec::Mp3 ? QStringLiteral("mp3")
                                                                          : QStringLiteral("aac")));
    QFile file(cache);
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        QByteArray bytes;
        qint32 stored = 0;
        in >> stored >> bytes;
        if (in.status() == QDataStream::Ok && !bytes.isEmpty()) {
            *delay = stored;
            return bytes;
        }
    }
    const std::vector<float> pcm = programmeSamples();
    QByteArray bytes =
        codec == SongProgramme::Codec::Mp3 ? encodeMp3(pcm, delay) : encodeAac(pcm, delay);
    QSaveFile out(cache);
    if (out.open(QIODevice::WriteOnly)) {
        QDataStream stream(&out);
        stream << qint32(*delay) << bytes;
        out.commit();
    }
    return bytes;
}

}  // namespace

SongProgramme::SongProgramme(Codec codec) : codec_(codec) {
    int delay = 0;
    bytes_ = encodeCached(codec, &delay);
    frameSamples_ = codec == Codec::Mp3 ? 1152 : 1024;
    for (qsizetype at = 0; at + 7 <= bytes_.size();) {
        frameOffsets_.push_back(at);
        const auto* d = reinterpret_cast<const unsigned char*>(bytes_.constData() + at);
        qsizetype length = 0;
        if (codec == Codec::Aac) {
            length = ((d[3] & 3) << 11) | (d[4] << 3) | (d[5] >> 5);
        } else {
            length = 144 * 128000 / kSampleRate + ((d[2] >> 1) & 1);
        }
        at += length;
    }
    double at = kGapSeconds / 2;
    const double latency = static_cast<double>(delay) / kSampleRate;
    for (const Song& song : script()) {
        at += song.seconds + kGapSeconds / 2;
        boundaries_.push_back(at + latency);
        at += kGapSeconds / 2;
    }
}

double SongProgramme::frameSeconds() const {
    return static_cast<double>(frameSamples_) / kSampleRate;
}

double SongProgramme::passSeconds() const {
    return static_cast<double>(frameOffsets_.size()) * frameSeconds();
}

int SongProgramme::songAt(double seconds, double shift) const {
    const double pass = passSeconds();
    double t = std::fmod(seconds - shift, pass);
    if (t < 0) {
        t += pass;
    }
    for (size_t k = 0; k < boundaries_.size(); ++k) {
        if (t < boundaries_[k]) {
            return static_cast<int>(k);
        }
    }
    return 0;  // after the last boundary the first song has begun again
}

}  // namespace vendor_site
