#include "songs/replay_gain.h"

#include "songs/av_decoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <ebur128.h>

#include <taglib/fileref.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <vector>

namespace songs {

namespace {

struct CloseInput {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct DestroyMeter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

const char* const kGainKey = "REPLAYGAIN_TRACK_GAIN";
const char* const kPeakKey = "REPLAYGAIN_TRACK_PEAK";

// One decoded frame into the meter, interleaved as libebur128 takes it.
bool addFrame(ebur128_state* meter, const AVFrame* frame, std::vector<float>* scratch) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const bool planar = av_sample_fmt_is_planar(format);
    scratch->resize(static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels));
    for (int s = 0; s < frame->nb_samples; ++s) {
        for (int c = 0; c < channels; ++c) {
            const double v = planar ? sampleAt(frame->extended_data[c], packed, s)
                                    : sampleAt(frame->extended_data[0], packed, s * channels + c);
            (*scratch)[static_cast<size_t>(s * channels + c)] = static_cast<float>(v);
        }
    }
    return ebur128_add_frames_float(meter, scratch->data(),
                                    static_cast<size_t>(frame->nb_samples)) == EBUR128_SUCCESS;
}

void setUserText(TagLib::ID3v2::Tag* tag, const char* key, const QString& value) {
    const TagLib::String description(key);
    auto* frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, description);
    if (frame == nullptr) {
        frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(description);
        tag->addFrame(frame);  // the tag owns its frames
    }
    frame->setText(TagLib::String(value.toStdString(), TagLib::String::UTF8));
}

// The rendered tag grown by padding to exactly `room` bytes, empty when it does not fit (or
// there is no room).
QByteArray fitTag(const TagLib::ByteVector& rendered, qsizetype room) {
    const TagLib::ID3v2::Header header(rendered.mid(0, TagLib::ID3v2::Header::size()));
    const auto used = static_cast<qsizetype>(TagLib::ID3v2::Header::size() + header.tagSize());
    if (header.footerPresent() || used > static_cast<qsizetype>(rendered.size()) || used > room) {
        return {};
    }
    QByteArray tag(rendered.data(), used);
    tag.resize(room, '\0');
    const auto size = static_cast<quint32>(room - TagLib::ID3v2::Header::size());
    for (int i = 0; i < 4; ++i) {
        tag[6 + i] = static_cast<char>((size >> (7 * (3 - i))) & 0x7F);  // synchsafe
    }
    return tag;
}

}  // namespace

std::optional<TrackGain> measureTrackGain(const QString& path) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::unique_ptr<AVFormatContext, CloseInput> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return std::nullopt;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, FreeCodecContext> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    if (!context || !packet || !frame ||
        avcodec_parameters_to_context(context.get(), input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        return std::nullopt;
    }
    std::unique_ptr<ebur128_state, DestroyMeter> meter;
    std::vector<float> scratch;
    bool ok = true;
    const auto drain = [&] {
        while (ok && avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            if (!meter) {
                meter.reset(ebur128_init(static_cast<unsigned>(channels),
                                         static_cast<unsigned long>(frame->sample_rate),
                                         EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
                ok = meter != nullptr;
            } else if (static_cast<unsigned>(channels) != meter->channels ||
                       static_cast<unsigned long>(frame->sample_rate) != meter->samplerate) {
                // A stream that changes its form in the middle is measured in the form it began.
                av_frame_unref(frame.get());
                continue;
            }
            ok = ok && addFrame(meter.get(), frame.get(), &scratch);
            av_frame_unref(frame.get());
        }
    };
    while (ok && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // A damaged frame is skipped, as a player would.
            avcodec_send_packet(context.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    if (!ok || !meter) {
        return std::nullopt;
    }
    double loudness = 0;
    if (ebur128_loudness_global(meter.get(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness)) {
        return std::nullopt;
    }
    double peak = 0;
    for (unsigned c = 0; c < meter->channels; ++c) {
        double channelPeak = 0;
        if (ebur128_sample_peak(meter.get(), c, &channelPeak) == EBUR128_SUCCESS) {
            peak = std::max(peak, channelPeak);
        }
    }
    return TrackGain{kReplayGainReferenceLufs - loudness, peak};
}

QString gainText(double gainDb) {
    // Never "-0.00 dB".
    const double shown = std::abs(gainDb) < 0.005 ? 0.0 : gainDb;
    return QString::number(shown, 'f', 2) + QStringLiteral(" dB");
}

QString peakText(double peak) {
    return QString::number(peak, 'f', 6);
}

bool writeTrackGain(const QString& path, const TrackGain& gain) {
    const QByteArray name = QFile::encodeName(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2") ||
        suffix == QLatin1String("mp1") || suffix == QLatin1String("aac")) {
        QByteArray inPlace;
        {
            TagLib::MPEG::File file(name.constData(), false);
            if (!file.isOpen() || file.readOnly()) {
                return false;
            }
            file.seek(0);
            const bool atStart = file.readBlock(3) == TagLib::ByteVector("ID3", 3);
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            const auto room = static_cast<qsizetype>(tag->header()->completeTagSize());
            setUserText(tag, kGainKey, gainText(gain.gainDb));
            setUserText(tag, kPeakKey, peakText(gain.peak));
            inPlace = fitTag(tag->render(TagLib::ID3v2::v4), atStart ? room : 0);
            if (inPlace.isEmpty()) {
                // Only the ID3v2 tag: no ID3v1 or APE tag is added after the station's frames.
                return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                                 TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
            }
        }
        // The tag fills the room the old one took (a saved song keeps 16 KiB for it), so the
        // frames behind it are not moved and a full disk cannot stop the change half-way.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.write(inPlace) == inPlace.size() &&
               file.flush();
    }
    TagLib::FileRef file(name.constData(), false);
    if (file.isNull()) {
        return false;
    }
    TagLib::PropertyMap properties = file.file()->properties();
    properties.replace(kGainKey, TagLib::StringList(TagLib::String(
                                     gainText(gain.gainDb).toStdString(), TagLib::String::UTF8)));
    properties.replace(kPeakKey, TagLib::StringList(TagLib::String(
                                     peakText(gain.peak).toStdString(), TagLib::String::UTF8)));
    const TagLib::PropertyMap refused = file.file()->setProperties(properties);
    return refused.isEmpty() && file.save();
}

TrackGainTagger::TrackGainTagger(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
}

TrackGainTagger::~TrackGainTagger() {
    pool_.waitForDone();
}

void TrackGainTagger::tag(const QString& path) {
    pool_.start([this, path] {
        const std::optional<TrackGain> gain = measureTrackGain(path);
        const bool tagged = gain && writeTrackGain(path, *gain);
        // Signals go out on the tagger's own thread.
        QMetaObject::invokeMethod(
            this, [this, path, tagged] { Q_EMIT done(path, tagged); }, Qt::QueuedConnection);
    });
}

}  // namespace songs
