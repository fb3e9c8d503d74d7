#include "songs/hls.h"
#include "songs/frames.h"

#include "tools/vendor-site/song_streams.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace songs {
namespace {

using vendor_site::SongProgramme;

TEST(HlsPlaylist, ReadsSegmentsTitlesAndTheFirstVariant) {
    const QUrl base(QStringLiteral("https://radio.example/live/index.m3u8"));
    const auto master = parseHlsPlaylist(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nlow/a.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=128000\nhigh/a.m3u8\n",
        base);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->variant, QUrl(QStringLiteral("https://radio.example/live/low/a.m3u8")));

    const auto media = parseHlsPlaylist(
        "#EXTM3U\r\n#EXT-X-TARGETDURATION:6\r\n#EXT-X-MEDIA-SEQUENCE:41\r\n"
        "#EXTINF:6.0,Ardent Lake - Morning\x01 Tone\r\nseg41.ts\r\n"
        "#EXTINF:5.5,\r\n/abs/seg42.ts\r\n#EXT-X-ENDLIST\r\n",
        base);
    ASSERT_TRUE(media);
    EXPECT_TRUE(media->variant.isEmpty());
    EXPECT_TRUE(media->ended);
    EXPECT_EQ(media->targetSeconds, 6);
    ASSERT_EQ(media->segments.size(), 2u);
    EXPECT_EQ(media->segments[0].sequence, 41);
    EXPECT_EQ(media->segments[0].title, QStringLiteral("Ardent Lake - Morning Tone"));
    EXPECT_EQ(media->segments[1].url, QUrl(QStringLiteral("https://radio.example/abs/seg42.ts")));
    EXPECT_EQ(media->segments[1].seconds, 5.5);
    EXPECT_TRUE(media->segments[1].title.isEmpty());

    EXPECT_FALSE(parseHlsPlaylist("ICY 200 OK\r\n", base));
}

QByteArray id3v23(const QList<QByteArray>& frames) {
    QByteArray body;
    for (const QByteArray& frame : frames) {
        body += frame;
    }
    const auto n = body.size();
    return QByteArray("ID3\x03\0\0", 6) + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
           char((n >> 7) & 0x7F) + char(n & 0x7F) + body;
}

QByteArray v23Frame(const char* id, const QByteArray& body) {
    const auto n = body.size();
    return QByteArray(id, 4) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) +
           QByteArray(2, '\0') + body;
}

TEST(HlsId3, TitlesInEveryTextEncodingAndNothingFromBrokenTags) {
    // UTF-16 with its byte-order mark, ID3v2.3 (plain frame sizes).
    const QByteArray utf16 = QByteArray("\x01\xFF\xFE", 3) +
                             QByteArray(reinterpret_cast<const char*>(u"Quiet Harbour"), 26);
    const QByteArray tag =
        id3v23({v23Frame("TPE1", QByteArray("\0Miro Vance", 11)), v23Frame("TIT2", utf16)});
    qsizetype length = 0;
    EXPECT_EQ(id3Title(tag + "audio", &length), QStringLiteral("Miro Vance - Quiet Harbour"));
    EXPECT_EQ(length, tag.size());
    EXPECT_EQ(id3Title(id3v23({v23Frame("TPE1", QByteArray("\0Only", 5))})), std::nullopt);
    // A frame size past the tag's end.
    QByteArray broken = id3v23({v23Frame("TIT2", QByteArray("\3Title", 6))});
    broken[14] = '\x40';
    EXPECT_EQ(id3Title(broken), std::nullopt);
    EXPECT_EQ(id3Title(QByteArray("\xFF\xF1\x50\x80", 4), &length), std::nullopt);
    EXPECT_EQ(length, 0);
}

// ffmpeg puts a piece of the AAC programme into a transport stream; the demuxer must give back
// exactly the ADTS frames that went in.
TEST(HlsTransportStream, GivesBackTheAudioStreamsFramesByteForByte) {
    const SongProgramme& programme = vendor_site::songProgramme(SongProgramme::Codec::Aac);
    const QByteArray adts = programme.bytes().left(programme.frameOffsets()[300]);
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("aac"),
         QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-f"), QStringLiteral("mpegts"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForStarted());
    ffmpeg.write(adts);
    ffmpeg.closeWriteChannel();
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const QByteArray ts = ffmpeg.readAllStandardOutput();
    ASSERT_EQ(ts.size() % 188, 0);

    TsDemuxer demuxer;
    QByteArray audio;
    std::vector<TsDemuxer::Title> titles;
    // In two segments, the second cut between packets.
    splitHlsSegment(ts.left(188 * 40), 0, demuxer, &audio, &titles);
    splitHlsSegment(ts.mid(188 * 40), audio.size(), demuxer, &audio, &titles);
    EXPECT_TRUE(titles.empty());
    FrameSplitter in;
    FrameSplitter out;
    std::vector<Frame> inFrames;
    std::vector<Frame> outFrames;
    in.feed(adts, &inFrames);
    in.finish(&inFrames);
    out.feed(audio, &outFrames);
    out.finish(&outFrames);
    ASSERT_EQ(outFrames.size(), inFrames.size());
    for (size_t i = 0; i < inFrames.size(); ++i) {
        EXPECT_EQ(outFrames[i].bytes, inFrames[i].bytes) << i;
    }
    EXPECT_EQ(out.skippedBytes(), 0);
}

}  // namespace
}  // namespace songs
