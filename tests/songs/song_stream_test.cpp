#include "songs/station_songs.h"

#include "songs/av_loudness.h"
#include "tests/songs/programme_feed.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace songs {
namespace {

using vendor_site::SongProgramme;

// The song recorder reading one of the local site's song streams over HTTP.
struct Listener {
    explicit Listener(double offset, SongSettings settings = {}) {
        settings.folder = folder.path();
        settings.minimumSeconds = 10;
        recorder = std::make_unique<SongRecorder>(meter, settings);
        songs = std::make_unique<StationSongs>(*recorder, reader);
        QObject::connect(recorder.get(), &SongRecorder::songSaved,
                         [this](const SavedSong& song) { saved.push_back(song); });
        station.name = QStringLiteral("Site Songs");
        station.url = QStringLiteral("http://127.0.0.1/");
        station.titleOffset = offset;
        station.ignoreList = {QStringLiteral("Advertisement")};
        recorder->setRecordSongs(true);
    }
    void start(const vendor_site::VendorSite& site, const QString& path) {
        songs->start(station, QUrl(site.baseUrl() + path));
    }
    bool waitFor(double seconds) {
        return QTest::qWaitFor([&] { return recorder->streamSeconds() >= seconds; }, 120000);
    }

    QTemporaryDir folder;
    AvLoudness meter;
    IcyReader reader;
    std::unique_ptr<SongRecorder> recorder;
    std::unique_ptr<StationSongs> songs;
    StationStream station;
    std::vector<SavedSong> saved;
};

std::unique_ptr<vendor_site::VendorSite> startSite() {
    // Encoded before the routes start their programme clock.
    vendor_site::songProgramme(SongProgramme::Codec::Mp3);
    vendor_site::songProgramme(SongProgramme::Codec::Aac);
    auto site = std::make_unique<vendor_site::VendorSite>(
        QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www"));
    vendor_site::addSongStreams(*site);
    EXPECT_TRUE(site->listen());
    return site;
}

std::vector<QByteArray> loopedFrames(const SongProgramme& programme, int passes) {
    std::vector<QByteArray> frames;
    const auto& offsets = programme.frameOffsets();
    for (int p = 0; p < passes; ++p) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            const qsizetype end =
                i + 1 < offsets.size() ? offsets[i + 1] : programme.bytes().size();
            frames.push_back(programme.bytes().mid(offsets[i], end - offsets[i]));
        }
    }
    return frames;
}

QJsonObject probe(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    ffprobe.waitForFinished(30000);
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
        .object()
        .value(QStringLiteral("format"))
        .toObject();
}

// The titles come from the ICY blocks at their byte, so the cuts must be as exact over HTTP as
// from the programme itself; the files must be the served frames and open in other players.
TEST(SongStream, CutsAtTheTrueBoundariesAndSavesTheServedFramesOverHttp) {
    auto site = startSite();
    Listener listener(-1.5);
    listener.start(*site, QStringLiteral("/songs/late.aac?speed=40"));
    const SongProgramme& programme = vendor_site::songProgramme(SongProgramme::Codec::Aac);
    ASSERT_TRUE(listener.waitFor(1.3 * programme.passSeconds()));
    listener.songs->stop();

    ASSERT_GE(listener.recorder->cutTimes().size(), 7u);
    for (const double cut : listener.recorder->cutTimes()) {
        if (cut < 0.3) {
            continue;  // the stream starts inside a pause
        }
        double nearest = 1e9;
        for (double pass = 0; pass < 3 * programme.passSeconds(); pass += programme.passSeconds()) {
            for (const double b : programme.boundaries()) {
                nearest = std::min(nearest, std::abs(pass + b - cut));
            }
        }
        EXPECT_LE(nearest, 0.1) << "cut at " << cut;
    }
    const auto served = loopedFrames(programme, 3);
    ASSERT_GE(listener.saved.size(), 5u);
    for (const SavedSong& song : listener.saved) {
        EXPECT_GE(songs_test::findRun(served, songs_test::framesOfFile(song.path)), 0)
            << song.path.toStdString();
    }
    const SavedSong& whole = listener.saved[1];
    EXPECT_EQ(QFileInfo(whole.path).fileName(), QStringLiteral("Corvin Bell - Second Hum.aac"));
    // Raw ADTS carries no length: players estimate it from the bit rate, so only the tags count.
    const QJsonObject format = probe(whole.path);
    EXPECT_EQ(format.value(QStringLiteral("format_name")).toString(), QStringLiteral("aac"));
    const QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Second Hum"));
    EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Corvin Bell"));
    EXPECT_EQ(tags.value(QStringLiteral("album")).toString(), QStringLiteral("Site Songs"));
}

TEST(SongStream, AStreamThatIsGoneKeepsTheSongMarkedIncomplete) {
    auto site = startSite();
    Listener listener(2.0);
    listener.reader.setGraceMs(300);
    QSignalSpy failed(listener.songs.get(), &StationSongs::failed);
    listener.start(*site, QStringLiteral("/songs/early.mp3?speed=20"));
    ASSERT_TRUE(listener.waitFor(45));
    site.reset();  // the server goes away: reconnecting fails until the grace is over
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("The station's stream ended."));
    ASSERT_GE(listener.saved.size(), 2u);
    EXPECT_FALSE(listener.saved[1].incomplete);
    const QJsonObject format = probe(listener.saved[1].path);
    EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(),
                listener.saved[1].seconds, 0.1);
    EXPECT_EQ(
        format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Second Hum"));
    EXPECT_TRUE(listener.saved.back().incomplete);
    EXPECT_TRUE(listener.saved.back().path.endsWith(QStringLiteral(" (incomplete).mp3")));
}

// The server drops the connection in the middle of a song; the reader is back within the grace
// and the song goes on in the same file, whole.
TEST(SongStream, AReconnectionWithinTheGraceContinuesTheSong) {
    auto site = startSite();
    Listener listener(2.0);
    QSignalSpy dropped(&listener.reader, &IcyReader::dropped);
    QSignalSpy resumed(&listener.reader, &IcyReader::resumed);
    listener.start(*site, QStringLiteral("/songs/early.mp3?speed=10&live=1&stop=25"));
    ASSERT_TRUE(listener.waitFor(60));
    listener.songs->stop();
    EXPECT_GE(dropped.size(), 1);
    EXPECT_GE(resumed.size(), 1);
    QStringList incomplete;
    for (const SavedSong& song : listener.saved) {
        if (song.incomplete) {
            incomplete << song.title;
        }
    }
    // Only the song tuned into and the one stopped.
    EXPECT_LE(incomplete.size(), 2) << incomplete.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(listener.saved.empty());
    EXPECT_TRUE(listener.saved.front().incomplete);
}

}  // namespace
}  // namespace songs
