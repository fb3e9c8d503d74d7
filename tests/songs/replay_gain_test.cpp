#include "songs/replay_gain.h"

#include "songs/av_loudness.h"
#include "songs/song_recorder.h"
#include "tests/songs/programme_feed.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

#include <cmath>

namespace songs {
namespace {

bool runFfmpeg(const QStringList& arguments, QString* log = nullptr) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                             QStringLiteral("-y")} +
                     arguments);
    if (!ffmpeg.waitForFinished(120000)) {
        return false;
    }
    if (log != nullptr) {
        *log = QString::fromUtf8(ffmpeg.readAllStandardError());
    }
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// A stereo tone of `seconds` at `amplitude` (of full scale), encoded by FFmpeg.
QString makeTone(const QTemporaryDir& dir, const QString& name, double amplitude,
                 const QStringList& codec, double seconds = 20) {
    const QString path = dir.filePath(name);
    const QString source =
        QStringLiteral("aevalsrc=%1*sin(2*PI*997*t)|%1*sin(2*PI*997*t):s=44100:d=%2")
            .arg(amplitude)
            .arg(seconds);
    if (!runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               source} +
                   codec + QStringList{path})) {
        return {};
    }
    return path;
}

// What FFmpeg's own EBU R128 filter says of a file: integrated loudness (LUFS) and sample peak
// (dBFS).
struct FfmpegMeasure {
    double loudness = NAN;
    double peakDb = NAN;
};

FfmpegMeasure ffmpegMeasure(const QString& path) {
    QString log;
    FfmpegMeasure m;
    if (!runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-af"),
                    QStringLiteral("ebur128=peak=sample"), QStringLiteral("-f"),
                    QStringLiteral("null"), QStringLiteral("-")},
                   &log)) {
        return m;
    }
    const qsizetype summary = log.lastIndexOf(QLatin1String("Summary:"));
    const QString tail = log.mid(summary);
    const auto loud = QRegularExpression(QStringLiteral(R"(I:\s+(-?[0-9.]+) LUFS)")).match(tail);
    const auto peak = QRegularExpression(QStringLiteral(R"(Peak:\s+(-?[0-9.]+) dBFS)")).match(tail);
    if (summary >= 0 && loud.hasMatch()) {
        m.loudness = loud.captured(1).toDouble();
    }
    if (summary >= 0 && peak.hasMatch()) {
        m.peakDb = peak.captured(1).toDouble();
    }
    return m;
}

// The two tags as the file holds them, read back through TagLib's generic view.
std::pair<QString, QString> tagsOf(const QString& path) {
    if (!path.endsWith(QLatin1String(".ogg"))) {
        // ID3v2 user text frames, the place other players look in MP3 and ADTS files.
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        const auto value = [&](const char* key) {
            const auto* frame = file.ID3v2Tag() == nullptr
                                    ? nullptr
                                    : TagLib::ID3v2::UserTextIdentificationFrame::find(
                                          file.ID3v2Tag(), TagLib::String(key));
            return frame == nullptr || frame->fieldList().size() < 2
                       ? QString()
                       : QString::fromStdString(frame->fieldList()[1].to8Bit(true));
        };
        return {value("REPLAYGAIN_TRACK_GAIN"), value("REPLAYGAIN_TRACK_PEAK")};
    }
    TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    if (file.isNull()) {
        return {};
    }
    const TagLib::PropertyMap p = file.file()->properties();
    const auto value = [&](const char* key) {
        return p.contains(key) && !p[key].isEmpty()
                   ? QString::fromStdString(p[key].front().to8Bit(true))
                   : QString();
    };
    return {value("REPLAYGAIN_TRACK_GAIN"), value("REPLAYGAIN_TRACK_PEAK")};
}

// The gain written, checked against FFmpeg's measurement of the same file: within 0.5 dB of
// -18 LUFS minus its integrated loudness, and the peak within 0.1 dB.
void expectTagsMatchFfmpeg(const QString& path) {
    const FfmpegMeasure truth = ffmpegMeasure(path);
    ASSERT_TRUE(std::isfinite(truth.loudness)) << path.toStdString();
    const auto [gain, peak] = tagsOf(path);
    ASSERT_TRUE(gain.endsWith(QLatin1String(" dB"))) << gain.toStdString();
    EXPECT_NEAR(gain.chopped(3).toDouble(), -18 - truth.loudness, 0.5) << path.toStdString();
    ASSERT_FALSE(peak.isEmpty());
    EXPECT_NEAR(20 * std::log10(peak.toDouble()), truth.peakDb, 0.1) << path.toStdString();
}

TEST(TrackGain, TextsAreInTheFormOtherPlayersRead) {
    EXPECT_EQ(gainText(-3.2149), QStringLiteral("-3.21 dB"));
    EXPECT_EQ(gainText(4.5), QStringLiteral("4.50 dB"));
    EXPECT_EQ(gainText(-0.001), QStringLiteral("0.00 dB"));
    EXPECT_EQ(peakText(0.9123456), QStringLiteral("0.912346"));
}

// Each format gets the tag in its own place: ID3v2 TXXX frames in MP3 and ADTS files (the ADTS
// file has no tag at first), a Xiph comment in Ogg; the gains sit on both sides of zero.
TEST(TrackGain, AToneOfKnownLoudnessGetsTheGainFfmpegMeasures) {
    QTemporaryDir dir;
    const QString quietMp3 = makeTone(dir, QStringLiteral("quiet.mp3"), 0.02,
                                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                       QStringLiteral("-b:a"), QStringLiteral("128k")});
    const QString loudAac =
        makeTone(dir, QStringLiteral("loud.aac"), 0.7,
                 {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                  QStringLiteral("128k"), QStringLiteral("-f"), QStringLiteral("adts")});
    const QString ogg = makeTone(dir, QStringLiteral("tone.ogg"), 0.2,
                                 {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    for (const QString& path : {quietMp3, loudAac, ogg}) {
        ASSERT_FALSE(path.isEmpty());
        const std::optional<TrackGain> gain = measureTrackGain(path);
        ASSERT_TRUE(gain.has_value()) << path.toStdString();
        ASSERT_TRUE(writeTrackGain(path, *gain)) << path.toStdString();
        expectTagsMatchFfmpeg(path);
    }
    // A 997 Hz tone at 0.02 is near -34 LUFS and at 0.7 near -3 LUFS.
    EXPECT_GT(tagsOf(quietMp3).first.chopped(3).toDouble(), 12);
    EXPECT_LT(tagsOf(loudAac).first.chopped(3).toDouble(), -12);

    TagLib::MPEG::File mp3(QFile::encodeName(quietMp3).constData(), false);
    EXPECT_FALSE(mp3.hasID3v1Tag());
    EXPECT_FALSE(mp3.hasAPETag());
}

TEST(TrackGain, SilenceAndFilesThatAreNotAudioGetNoGain) {
    QTemporaryDir dir;
    const QString silence = makeTone(dir, QStringLiteral("silence.mp3"), 0,
                                     {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 5);
    ASSERT_FALSE(silence.isEmpty());
    EXPECT_FALSE(measureTrackGain(silence).has_value());
    QFile text(dir.filePath(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a song at all");
    text.close();
    EXPECT_FALSE(measureTrackGain(text.fileName()).has_value());
    EXPECT_FALSE(measureTrackGain(dir.filePath(QStringLiteral("missing.mp3"))).has_value());
}

// The hook after a song is written: a saved song of the recorder is measured and tagged off the
// window's thread, its frames untouched, and its size too (the tag fits the room kept for it).
TEST(TrackGain, TheTaggerTagsASavedSongAndLeavesItsFramesAsTheyCame) {
    for (const char* path : {"/songs/early.mp3", "/songs/late.aac"}) {
        const vendor_site::SongStation* site = nullptr;
        for (const vendor_site::SongStation& s : vendor_site::songStations()) {
            site = s.path == path ? &s : site;
        }
        ASSERT_NE(site, nullptr);
        QTemporaryDir dir;
        AvLoudness meter;
        SongSettings settings;
        settings.folder = dir.path();
        SongRecorder recorder(meter, settings);
        std::vector<SavedSong> saved;
        QObject::connect(&recorder, &SongRecorder::songSaved,
                         [&](const SavedSong& song) { saved.push_back(song); });
        songs_test::ProgrammeFeed feed(
            *site, [&](qint64 at, const QString& t) { recorder.addTitle(at, t); },
            [&](const QByteArray& a) { recorder.addAudio(a); });
        StationStream stream;
        stream.name = QStringLiteral("Test Songs");
        stream.titleOffset = QString::fromLatin1(path).contains(QLatin1String("early")) ? 2 : -1.5;
        recorder.setRecordSongs(true);
        recorder.begin(stream);
        feed.playTo(feed.programme().passSeconds() * 1.3);
        recorder.end();
        ASSERT_GE(saved.size(), 3u);
        const QString song = saved[1].path;  // a whole song
        const std::vector<QByteArray> frames = songs_test::framesOfFile(song);
        const qint64 size = QFileInfo(song).size();

        TrackGainTagger tagger;
        QSignalSpy done(&tagger, &TrackGainTagger::done);
        tagger.tag(song);
        ASSERT_TRUE(done.wait(60000));
        EXPECT_EQ(done.at(0).at(0).toString(), song);
        EXPECT_TRUE(done.at(0).at(1).toBool());
        expectTagsMatchFfmpeg(song);
        EXPECT_EQ(songs_test::framesOfFile(song), frames) << song.toStdString();
        EXPECT_EQ(QFileInfo(song).size(), size) << song.toStdString();
        TagLib::MPEG::File file(QFile::encodeName(song).constData(), false);
        ASSERT_NE(file.ID3v2Tag(), nullptr);
        EXPECT_EQ(file.ID3v2Tag()->album().to8Bit(true), "Test Songs");
        // Players built on FFmpeg (mpv among them) find the gain where it was put.
        QProcess ffprobe;
        ffprobe.start(
            QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format_tags=REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-of"),
             QStringLiteral("default=nw=1:nk=1"), song});
        ASSERT_TRUE(ffprobe.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed(), tagsOf(song).first);
    }
}

}  // namespace
}  // namespace songs
