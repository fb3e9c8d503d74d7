#include "songs/station_songs.h"

#include "songs/av_loudness.h"
#include "tests/songs/programme_feed.h"
#include "tools/vendor-site/ogg_programme.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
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
    vendor_site::oggProgramme(vendor_site::OggProgramme::Codec::Vorbis);
    vendor_site::oggProgramme(vendor_site::OggProgramme::Codec::Opus);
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

QJsonObject probeStream(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
         QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    ffprobe.waitForFinished(30000);
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// What ffmpeg says when it decodes the whole file: empty for a clean file.
QString decodeErrors(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    return QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed();
}

// An HLS station announces songs in each segment's ID3 tag: titles early by up to a segment,
// which the offset and the silence search make good. The files are the segments' frames.
TEST(SongStream, AnHlsStationIsRecordedFromItsSegmentsWithTimedId3Titles) {
    auto site = startSite();
    Listener listener(2.0);
    HlsReader hls;
    hls.setPollMs(20);
    listener.songs->setHlsReader(hls);
    listener.start(*site, QStringLiteral("/songs/hls/early.m3u8?speed=40"));
    const SongProgramme& programme = vendor_site::songProgramme(SongProgramme::Codec::Aac);
    ASSERT_TRUE(listener.waitFor(1.2 * programme.passSeconds()));
    listener.songs->stop();

    ASSERT_GE(listener.recorder->cutTimes().size(), 5u);
    // The stream starts where the live programme is: the cuts are matched modulo a pass.
    const SavedSong* complete = nullptr;
    for (const SavedSong& song : listener.saved) {
        if (!song.incomplete && !song.isShort) {
            complete = &song;
            break;
        }
    }
    ASSERT_NE(complete, nullptr);
    const auto served = loopedFrames(programme, 3);
    for (const SavedSong& song : listener.saved) {
        EXPECT_GE(songs_test::findRun(served, songs_test::framesOfFile(song.path)), 0)
            << song.path.toStdString();
    }
    // The cut positions against the true boundaries, from the song files' first frames: each
    // complete song starts one overlap before a boundary.
    const auto frames = songs_test::framesOfFile(complete->path);
    const qsizetype at = songs_test::findRun(served, frames);
    const double start = static_cast<double>(at) * programme.frameSeconds() + 1.0;
    double nearest = 1e9;
    for (double pass = 0; pass < 3 * programme.passSeconds(); pass += programme.passSeconds()) {
        for (const double b : programme.boundaries()) {
            nearest = std::min(nearest, std::abs(pass + b - start));
        }
    }
    EXPECT_LE(nearest, 0.1) << complete->path.toStdString();
    const QJsonObject tags = probe(complete->path).value(QStringLiteral("tags")).toObject();
    EXPECT_EQ(tags.value(QStringLiteral("album")).toString(), QStringLiteral("Site Songs"));
    EXPECT_FALSE(tags.value(QStringLiteral("title")).toString().isEmpty());
}

// A TLS front for the local site on 127.0.0.1, with a certificate made for the test by openssl
// (for the address 127.0.0.1): every connection is passed on to the site as it is.
class TlsFront {
  public:
    explicit TlsFront(quint16 sitePort) : sitePort_(sitePort) {
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
             dir_.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            return;
        }
        QFile certFile(dir_.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir_.filePath(QStringLiteral("key.pem")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return;
        }
        certificate_ = QSslCertificate(&certFile, QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate_);
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        server_.setSslConfiguration(config);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                auto* site = new QTcpSocket(client);
                QObject::connect(client, &QTcpSocket::readyRead,
                                 [client, site] { site->write(client->readAll()); });
                QObject::connect(site, &QTcpSocket::readyRead,
                                 [client, site] { client->write(site->readAll()); });
                QObject::connect(site, &QTcpSocket::disconnected, client,
                                 &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                site->connectToHost(QHostAddress::LocalHost, sitePort_);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    bool ready() const { return server_.isListening() && !certificate_.isNull(); }
    QString baseUrl() const {
        return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort());
    }
    const QSslCertificate& certificate() const { return certificate_; }

  private:
    quint16 sitePort_;
    QTemporaryDir dir_;
    QSslServer server_;
    QSslCertificate certificate_;
};

// Recording from an https:// station: the certificate is checked as everywhere in the program
// (the system's trusted authorities, Qt's default configuration). A certificate nobody trusts
// stops the recording; once this process trusts it (as a user would add an authority to the
// system), the ICY and HLS readers record over TLS.
TEST(SongStream, RecordsFromHttpsStationsWhoseCertificateIsTrusted) {
    auto site = startSite();
    TlsFront tls(site->port());
    ASSERT_TRUE(tls.ready());
    {
        Listener untrusted(-1.5);
        untrusted.reader.setGraceMs(300);
        QSignalSpy failed(untrusted.songs.get(), &StationSongs::failed);
        untrusted.songs->start(untrusted.station,
                               QUrl(tls.baseUrl() + QStringLiteral("/songs/late.mp3?speed=40")));
        ASSERT_TRUE(failed.wait(30000));
        EXPECT_EQ(untrusted.recorder->streamSeconds(), 0);
        EXPECT_TRUE(untrusted.saved.empty());
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(tls.certificate());
    QSslConfiguration::setDefaultConfiguration(config);

    Listener icy(-1.5);
    icy.songs->start(icy.station, QUrl(tls.baseUrl() + QStringLiteral("/songs/late.mp3?speed=40")));
    ASSERT_TRUE(icy.waitFor(60));
    icy.songs->stop();
    ASSERT_GE(icy.saved.size(), 3u);
    EXPECT_EQ(QFileInfo(icy.saved[1].path).fileName(),
              QStringLiteral("Corvin Bell - Second Hum.mp3"));

    Listener hls(2.0);
    HlsReader reader;
    reader.setPollMs(20);
    hls.songs->setHlsReader(reader);
    hls.songs->start(hls.station,
                     QUrl(tls.baseUrl() + QStringLiteral("/songs/hls/early.m3u8?speed=40")));
    ASSERT_TRUE(hls.waitFor(40));
    hls.songs->stop();
    EXPECT_GE(hls.saved.size(), 1u);
}

// Seconds of sound ffmpeg decodes from the whole file (at 1000 samples a second, mono).
double decodedSeconds(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), path,
         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("1000"),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    return static_cast<double>(ffmpeg.readAllStandardOutput().size()) / 2000.0;
}

struct OggCase {
    const char* path;
    const char* extension;
    const char* codec;
    vendor_site::OggProgramme::Codec programme;
};

class ChainedOgg : public ::testing::TestWithParam<OggCase> {};

// A chained Ogg station starts each song as a new logical stream whose comments name it: each
// link is a song of its own, cut exactly where it starts, saved as an Ogg file that starts with
// its headers and lasts as long as the song, tagged with Vorbis comments.
TEST_P(ChainedOgg, EachLinkIsASongFileThatStartsWithItsHeaders) {
    const auto& programme = vendor_site::oggProgramme(GetParam().programme);
    auto site = startSite();
    Listener listener(0);
    listener.start(*site, QString::fromLatin1(GetParam().path) + QStringLiteral("?speed=40"));
    ASSERT_TRUE(listener.waitFor(programme.passSeconds() + 30));
    listener.songs->stop();

    const QString ext = QString::fromLatin1(GetParam().extension);
    QStringList names;
    for (const SavedSong& song : listener.saved) {
        names << QFileInfo(song.path).fileName();
    }
    // The advert inside "Second Hum" comes back to the song: one file of three links.
    const QStringList expected = {
        QStringLiteral("Ardent Lake - Morning Tone") + ext,
        QStringLiteral("Corvin Bell - Second Hum") + ext,
        QStringLiteral("Miro Vance - Quiet Harbour") + ext,
        QStringLiteral("Short Jingle") + ext,
        QStringLiteral("Tessa Quill - Long Road") + ext,
        QStringLiteral("Ardent Lake - Morning Tone (2)") + ext,
    };
    ASSERT_GE(names.size(), expected.size()) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(names.mid(0, expected.size()), expected);
    EXPECT_FALSE(listener.saved[0].incomplete);  // heard from the first link's start
    EXPECT_TRUE(listener.saved[3].isShort);

    const double cutTimes[] = {programme.linkSeconds()[0],
                               programme.linkSeconds()[0] + programme.linkSeconds()[1] +
                                   programme.linkSeconds()[2] + programme.linkSeconds()[3]};
    ASSERT_GE(listener.recorder->cutTimes().size(), 2u);
    EXPECT_NEAR(listener.recorder->cutTimes()[0], cutTimes[0], 0.03);
    EXPECT_NEAR(listener.recorder->cutTimes()[1], cutTimes[1], 0.03);

    for (const int i : {0, 2, 4}) {
        const SavedSong& song = listener.saved[static_cast<size_t>(i)];
        QFile file(song.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(4), QByteArray("OggS"));
        const QJsonObject probed = probeStream(song.path);
        const QJsonObject format = probed.value(QStringLiteral("format")).toObject();
        const QJsonObject stream =
            probed.value(QStringLiteral("streams")).toArray().at(0).toObject();
        EXPECT_EQ(format.value(QStringLiteral("format_name")).toString(), QStringLiteral("ogg"));
        EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(),
                  QString::fromLatin1(GetParam().codec));
        const std::array<int, 3> link = {0, 4, 6};
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(),
                    programme.linkSeconds()[static_cast<size_t>(link[static_cast<size_t>(i / 2)])],
                    0.05)
            << song.path.toStdString();
        EXPECT_EQ(decodeErrors(song.path).toStdString(), "") << song.path.toStdString();
        const QJsonObject tags = stream.value(QStringLiteral("tags")).toObject();
        EXPECT_EQ(tags.value(QStringLiteral("ALBUM")).toString(), QStringLiteral("Site Songs"));
        EXPECT_EQ(tags.value(QStringLiteral("COMMENT")).toString(), listener.station.url);
    }
    const QJsonObject tags = probeStream(listener.saved[2].path)
                                 .value(QStringLiteral("streams"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("tags"))
                                 .toObject();
    EXPECT_EQ(tags.value(QStringLiteral("TITLE")).toString(), QStringLiteral("Quiet Harbour"));
    EXPECT_EQ(tags.value(QStringLiteral("ARTIST")).toString(), QStringLiteral("Miro Vance"));
    // The song with the advert inside is a chained file every link of which decodes.
    // FFmpeg's reader complains while it probes a chained Opus file (a station's own stream as
    // much), so here the sound it decodes is what counts: all three links.
    EXPECT_NEAR(
        decodedSeconds(listener.saved[1].path),
        programme.linkSeconds()[1] + programme.linkSeconds()[2] + programme.linkSeconds()[3], 0.05);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChainedOgg,
                         ::testing::Values(OggCase{"/songs/chain.ogg", ".ogg", "vorbis",
                                                   vendor_site::OggProgramme::Codec::Vorbis},
                                           OggCase{"/songs/chain.opus", ".opus", "opus",
                                                   vendor_site::OggProgramme::Codec::Opus}));

}  // namespace
}  // namespace songs
