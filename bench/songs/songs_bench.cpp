// What Record Songs costs: `songs_bench [minutes]` runs that much of the local site's scripted
// MP3 and AAC stations (an ICY body, as the server sends it) through the song recorder with
// every song saved, and compares its CPU time with decoding the same frames (the least that
// playing them costs). It also reports the rolling buffer's bytes against its size in stream
// time, and the process's peak memory. With `mpv` installed it also plays 20 s of the MP3 station
// in real time (null audio output) and compares Record Songs' cost with that.
#include "songs/av_loudness.h"
#include "songs/icy.h"
#include "songs/song_recorder.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The ICY body of `seconds` of a station, titles in their blocks, as the site sends it.
QByteArray icyBody(const vendor_site::SongProgramme& programme,
                   const vendor_site::SongStation& station, double seconds,
                   std::vector<QByteArray>* frames) {
    constexpr int kInterval = 8192;
    QByteArray body;
    int untilMeta = 0;
    QString sent;
    const auto& offsets = programme.frameOffsets();
    for (qint64 n = 0; static_cast<double>(n) * programme.frameSeconds() < seconds; ++n) {
        const size_t i = static_cast<size_t>(n % static_cast<qint64>(offsets.size()));
        const qsizetype end = i + 1 < offsets.size() ? offsets[i + 1] : programme.bytes().size();
        const QByteArray frame = programme.bytes().mid(offsets[i], end - offsets[i]);
        frames->push_back(frame);
        for (const char c : frame) {
            body += c;
            if (++untilMeta == kInterval) {
                untilMeta = 0;
                const QString title =
                    vendor_site::SongProgramme::script()[static_cast<size_t>(programme.songAt(
                                                             static_cast<double>(n) *
                                                                 programme.frameSeconds(),
                                                             station.titleShift))]
                        .title;
                body += vendor_site::icyMetadataBlock(title == sent ? QString() : title);
                sent = title;
            }
        }
    }
    return body;
}

double decodeSeconds(const std::vector<QByteArray>& frames, bool aac) {
    const AVCodec* codec = avcodec_find_decoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_MP3);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const double start = cpuSeconds();
    for (const QByteArray& bytes : frames) {
        av_new_packet(packet, static_cast<int>(bytes.size()));
        std::memcpy(packet->data, bytes.constData(), static_cast<size_t>(bytes.size()));
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) == 0) {
            av_frame_unref(frame);
        }
    }
    const double used = cpuSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return used;
}

}  // namespace

// CPU seconds the mpv player takes to play `seconds` of these frames in real time.
double mpvSeconds(const std::vector<QByteArray>& frames, double seconds) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("stream.mp3")));
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty() ||
        !file.open(QIODevice::WriteOnly)) {
        return -1;
    }
    for (const QByteArray& frame : frames) {
        file.write(frame);
    }
    file.close();
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess::execute(QStringLiteral("mpv"),
                      {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
                       QStringLiteral("--ao=null"), QStringLiteral("--really-quiet"),
                       QStringLiteral("--length=%1").arg(seconds), file.fileName()});
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto total = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    return total(after) - total(before);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    for (const char* path : {"/songs/early.mp3", "/songs/late.aac"}) {
        const vendor_site::SongStation* station = nullptr;
        for (const auto& s : vendor_site::songStations()) {
            if (s.path == path) {
                station = &s;
            }
        }
        const auto& programme = vendor_site::songProgramme(station->codec);
        std::vector<QByteArray> frames;
        const QByteArray body = icyBody(programme, *station, minutes * 60, &frames);

        QTemporaryDir folder;
        songs::AvLoudness meter;
        songs::SongSettings settings;
        settings.folder = folder.path();
        settings.bufferSeconds = 600;
        songs::SongRecorder recorder(meter, settings);
        recorder.setRecordSongs(true);
        songs::StationStream stream;
        stream.name = QStringLiteral("Bench");
        stream.titleOffset = station->titleShift < 0 ? 2.0 : -1.5;
        int saved = 0;
        QObject::connect(&recorder, &songs::SongRecorder::songSaved, [&] { ++saved; });
        qint64 bufferPeak = 0;
        size_t heapAtPeak = 0;
        const size_t heapBefore = mallinfo2().uordblks;
        double bufferSecondsAtPeak = 0;
        const double start = cpuSeconds();
        songs::IcyDemuxer demuxer(8192);
        recorder.begin(stream);
        for (qsizetype at = 0; at < body.size(); at += 4096) {
            QByteArray audio;
            std::vector<songs::IcyDemuxer::Title> titles;
            demuxer.feed(body.mid(at, 4096), &audio, &titles);
            for (const auto& t : titles) {
                recorder.addTitle(t.audioOffset, t.text);
            }
            recorder.addAudio(audio);
            if (recorder.bufferBytes() > bufferPeak) {
                bufferPeak = recorder.bufferBytes();
                bufferSecondsAtPeak = recorder.bufferedSeconds();
                heapAtPeak = mallinfo2().uordblks;
            }
        }
        recorder.end();
        const double songsCpu = cpuSeconds() - start;
        const double decodeCpu =
            decodeSeconds(frames, station->codec == vendor_site::SongProgramme::Codec::Aac);
        std::printf("%s: %.0f min of stream, %d files\n", path, minutes, saved);
        std::printf(
            "  songs path (ICY, frames, cuts, files): %.3f s CPU (%.2f ms per stream minute)\n",
            songsCpu, 1000 * songsCpu / minutes);
        std::printf("  decoding the same frames:              %.3f s CPU\n", decodeCpu);
        std::printf("  decoding + songs over decoding alone:  %.3fx\n",
                    (decodeCpu + songsCpu) / decodeCpu);
        if (station->codec == vendor_site::SongProgramme::Codec::Mp3) {
            const double playing = mpvSeconds(frames, 20);
            if (playing > 0) {
                const double perMinute = playing * 3;
                std::printf(
                    "  mpv playing it in real time: %.0f ms CPU per minute; with the songs path: "
                    "%.3fx\n",
                    1000 * perMinute, (perMinute + songsCpu / minutes) / perMinute);
            }
        }
        std::printf(
            "  rolling buffer peak: %.2f MiB for %.0f s of stream (%.0f kbit/s)\n",
            static_cast<double>(bufferPeak) / 1048576.0, bufferSecondsAtPeak,
            static_cast<double>(bufferPeak) * 8 / 1000 / std::max(1.0, bufferSecondsAtPeak));
        std::printf("  heap the recorder holds then: %.2f MiB (%.2f MiB over the buffer's bytes)\n",
                    static_cast<double>(heapAtPeak - heapBefore) / 1048576.0,
                    static_cast<double>(static_cast<qint64>(heapAtPeak - heapBefore) - bufferPeak) /
                        1048576.0);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "peak resident memory of this process: %.1f MiB (the programmes and ICY bodies included)\n",
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
