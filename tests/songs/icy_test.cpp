#include "songs/icy.h"

#include <gtest/gtest.h>

#include <random>

namespace songs {
namespace {

QByteArray block(const QByteArray& text) {
    QByteArray padded = text;
    padded.resize((text.size() + 15) / 16 * 16, '\0');
    return char(padded.size() / 16) + padded;
}

TEST(StreamTitle, ReadsTheTitleAndStopsAtItsEndWhateverFollows) {
    EXPECT_EQ(parseStreamTitle("StreamTitle='Artist - Song';StreamUrl='http://x';"),
              QStringLiteral("Artist - Song"));
    EXPECT_EQ(parseStreamTitle(QByteArray("StreamTitle='It's Mine';\0\0\0", 26)),
              QStringLiteral("It's Mine"));
    EXPECT_EQ(parseStreamTitle("StreamUrl='StreamTitle=';StreamTitle='Real';"),
              QStringLiteral("Real"));
    // A block cut without its closing "';" still gives what it holds.
    EXPECT_EQ(parseStreamTitle(QByteArray("StreamTitle='Cut off\0\0", 22)),
              QStringLiteral("Cut off"));
    EXPECT_EQ(parseStreamTitle("StreamTitle='';"), QString());
    EXPECT_TRUE(parseStreamTitle("StreamTitle='';").has_value());
    EXPECT_FALSE(parseStreamTitle("StreamUrl='x';").has_value());
    EXPECT_FALSE(parseStreamTitle(QByteArray()).has_value());
}

TEST(StreamTitle, DropsControlCharactersAndTakesLatin1WhenTheBytesAreNotUtf8) {
    EXPECT_EQ(parseStreamTitle("StreamTitle='A\x01\x1b[31m - B\r\n\tC';"),
              QStringLiteral("A[31m - B C"));
    EXPECT_EQ(parseStreamTitle("StreamTitle='Caf\xc3\xa9 - \xe2\x99\xaa';"),
              QStringLiteral("Caf\u00e9 - \u266a"));
    EXPECT_EQ(parseStreamTitle("StreamTitle='Caf\xe9 Tacv\xe1';"),
              QStringLiteral("Caf\u00e9 Tacv\u00e1"));
    // A lone invalid byte in otherwise UTF-8 text: the whole title is read as Latin-1.
    EXPECT_EQ(parseStreamTitle("StreamTitle='\xc3\xa9\xff';"),
              QStringLiteral("\u00c3\u00a9\u00ff"));
}

TEST(StreamTitle, CutsAHugeTitleToTheLimitBetweenCharacters) {
    const QByteArray huge = "StreamTitle='" + QByteArray(100 * 1024, 'x') + "';";
    EXPECT_EQ(parseStreamTitle(huge)->size(), kMaxTitleChars);
    QByteArray emoji = "StreamTitle='";
    for (int i = 0; i < 30000; ++i) {
        emoji += "\xf0\x9f\x8e\xb5";  // outside the BMP: a surrogate pair each
    }
    const QString title = *parseStreamTitle(emoji + "';");
    EXPECT_LE(title.size(), kMaxTitleChars);
    EXPECT_FALSE(title.back().isHighSurrogate());
}

TEST(IcyDemuxer, SeparatesAudioAndTitlesAtTheirByteInPiecesOfAnySize) {
    QByteArray body;
    QByteArray expectedAudio;
    for (int i = 0; i < 6; ++i) {
        const QByteArray audio(100, char('a' + i));
        body += audio;
        expectedAudio += audio;
        body += i % 2 == 0 ? block("StreamTitle='Song " + QByteArray::number(i) + "';")
                           : QByteArray(1, '\0');
    }
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        IcyDemuxer demuxer(100);
        QByteArray audio;
        std::vector<IcyDemuxer::Title> titles;
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype piece = std::min<qsizetype>(body.size() - at, 1 + random() % 40);
            demuxer.feed(body.mid(at, piece), &audio, &titles);
            at += piece;
        }
        ASSERT_EQ(audio, expectedAudio);
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[0].audioOffset, 100);
        EXPECT_EQ(titles[1].audioOffset, 300);
        EXPECT_EQ(titles[2].text, QStringLiteral("Song 4"));
        EXPECT_EQ(titles[2].audioOffset, 500);
    }
}

TEST(IcyDemuxer, WithoutAnIntervalEverythingIsAudio) {
    IcyDemuxer demuxer;
    QByteArray audio;
    std::vector<IcyDemuxer::Title> titles;
    demuxer.feed("StreamTitle='x';", &audio, &titles);
    EXPECT_EQ(audio, QByteArray("StreamTitle='x';"));
    EXPECT_TRUE(titles.empty());
}

}  // namespace
}  // namespace songs
