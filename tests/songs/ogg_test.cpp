#include "songs/ogg.h"
#include "songs/frames.h"

#include "tools/vendor-site/ogg_programme.h"
#include "tools/vendor-site/song_programme.h"

#include <QList>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

namespace songs {
namespace {

using vendor_site::OggProgramme;

std::vector<Frame> split(const QByteArray& stream, std::mt19937& random) {
    FrameSplitter splitter;
    std::vector<Frame> frames;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype piece = std::min<qsizetype>(stream.size() - at, 1 + random() % 3000);
        splitter.feed(stream.mid(at, piece), &frames);
        at += piece;
    }
    splitter.finish(&frames);
    return frames;
}

class OggSplitterTest : public ::testing::TestWithParam<OggProgramme::Codec> {};

// Every link of the chain gives frames of whole packets at their offsets, with its own headers,
// its title on its first frame, and times that add up to the link's length.
TEST_P(OggSplitterTest, SplitsAChainIntoFramesThatCarryTheirLinksHeadersAndTitle) {
    const OggProgramme& programme = vendor_site::oggProgramme(GetParam());
    std::mt19937 random(3);
    const auto frames = split(programme.bytes(), random);
    ASSERT_FALSE(frames.empty());
    const auto& script = vendor_site::SongProgramme::script();
    const Codec codec =
        GetParam() == OggProgramme::Codec::Vorbis ? Codec::OggVorbis : Codec::OggOpus;
    size_t link = 0;
    double seconds = 0;
    QByteArray headers;
    std::vector<double> linkSeconds;
    QStringList titles;
    for (const Frame& frame : frames) {
        EXPECT_EQ(frame.header.codec, codec);
        EXPECT_EQ(programme.bytes().mid(frame.offset, frame.bytes.size()), frame.bytes);
        ASSERT_TRUE(frame.ogg);
        if (frame.ogg->chainStart) {
            if (!titles.isEmpty()) {
                linkSeconds.push_back(seconds);
            }
            seconds = 0;
            titles << frame.ogg->streamTitle.value_or(QString());
            headers = frame.ogg->headers;
            // The headers are the pages just before the link's first frame.
            EXPECT_EQ(programme.bytes().mid(frame.offset - headers.size(), headers.size()),
                      headers);
            EXPECT_EQ(frame.ogg->granuleBefore, 0);
            ++link;
        } else {
            EXPECT_EQ(frame.ogg->headers, headers);
        }
        seconds += frame.seconds();
    }
    linkSeconds.push_back(seconds);
    ASSERT_EQ(titles.size(), qsizetype(script.size()));
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(titles[qsizetype(i)], script[i].title);
        // Opus counts its encoder's start-up samples (pre-skip) in the first page.
        EXPECT_NEAR(linkSeconds[i], programme.linkSeconds()[i], 0.02) << i;
    }
}

// A damaged page (its checksum no longer fits) is skipped to the next page; no byte of it is
// handed on, and the frames after it come out as sent.
TEST_P(OggSplitterTest, SkipsDamagedPagesAndGarbage) {
    const OggProgramme& programme = vendor_site::oggProgramme(GetParam());
    std::mt19937 random(4);
    const auto clean = split(programme.bytes(), random);
    QByteArray damaged = programme.bytes();
    const Frame& victim = clean[clean.size() / 2];
    damaged[victim.offset + victim.bytes.size() / 2] =
        char(damaged[victim.offset + victim.bytes.size() / 2] ^ 0x55);
    damaged.insert(clean[clean.size() / 3].offset, QByteArray("OggS\0\0garbage", 13));
    const auto frames = split(damaged, random);
    EXPECT_GE(frames.size() + 3, clean.size());
    EXPECT_LT(frames.size(), clean.size());
    for (const Frame& frame : frames) {
        EXPECT_EQ(damaged.mid(frame.offset, frame.bytes.size()), frame.bytes);
        EXPECT_NE(frame.bytes, victim.bytes);
        EXPECT_EQ(frame.bytes.indexOf("garbage"), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, OggSplitterTest,
                         ::testing::Values(OggProgramme::Codec::Vorbis, OggProgramme::Codec::Opus));

QByteArray comments(const QList<QByteArray>& fields) {
    QByteArray packet("\x03vorbis", 7);
    const auto length = [](qsizetype n) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(static_cast<quint32>(n), b.data());
        return b;
    };
    packet += length(6) + "vendor" + length(fields.size());
    for (const QByteArray& field : fields) {
        packet += length(field.size()) + field;
    }
    return packet;
}

TEST(OggComments, AnnounceArtistAndTitleCleanedAsTitlesAre) {
    EXPECT_EQ(commentTitle(comments({"artist=Ardent Lake", "TITLE=Morning Tone"})),
              QStringLiteral("Ardent Lake - Morning Tone"));
    EXPECT_EQ(commentTitle(comments({"TITLE=Only\x01 Title"})), QStringLiteral("Only Title"));
    EXPECT_EQ(commentTitle(comments({"ARTIST=No Title"})), std::nullopt);
    EXPECT_EQ(commentTitle(comments({"TITLE=x"}).left(20)), std::nullopt);  // cut short
    QByteArray lying = comments({"TITLE=x"});
    lying[10] = '\x7f';  // a vendor length past the end
    EXPECT_EQ(commentTitle(lying), std::nullopt);
    EXPECT_EQ(commentTitle(QByteArray("OpusTags", 8) + comments({"TITLE=Opus"}).mid(7)),
              QStringLiteral("Opus"));
}

TEST(OggPage, ARewrittenPageReadsBackWithItsNewNumbers) {
    const OggProgramme& programme = vendor_site::oggProgramme(OggProgramme::Codec::Opus);
    bool needMore = false;
    const auto* d = reinterpret_cast<const unsigned char*>(programme.bytes().constData());
    const auto page = readOggPage(d, programme.bytes().size(), &needMore);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->first());
    const QByteArray rewritten = rewriteOggPage(programme.bytes().left(page->length), 7, 1234, 4);
    const auto back = readOggPage(reinterpret_cast<const unsigned char*>(rewritten.constData()),
                                  rewritten.size(), &needMore);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sequence, 7u);
    EXPECT_EQ(back->granule, 1234);
    EXPECT_TRUE(back->last());
    EXPECT_FALSE(back->first());
    EXPECT_FALSE(readOggPage(d, page->length - 1, &needMore));
    EXPECT_TRUE(needMore);
}

}  // namespace
}  // namespace songs
