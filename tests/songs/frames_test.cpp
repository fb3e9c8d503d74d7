#include "songs/frames.h"

#include "tools/vendor-site/song_streams.h"

#include <gtest/gtest.h>

#include <random>

namespace songs {
namespace {

using vendor_site::SongProgramme;

std::vector<QByteArray> programmeFrames(const SongProgramme& programme) {
    std::vector<QByteArray> frames;
    const auto& offsets = programme.frameOffsets();
    for (size_t i = 0; i < offsets.size(); ++i) {
        const qsizetype end = i + 1 < offsets.size() ? offsets[i + 1] : programme.bytes().size();
        frames.push_back(programme.bytes().mid(offsets[i], end - offsets[i]));
    }
    return frames;
}

std::vector<QByteArray> split(const QByteArray& stream, std::mt19937& random) {
    FrameSplitter splitter;
    std::vector<Frame> frames;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype piece = std::min<qsizetype>(stream.size() - at, 1 + random() % 3000);
        splitter.feed(stream.mid(at, piece), &frames);
        at += piece;
    }
    splitter.finish(&frames);
    std::vector<QByteArray> bytes;
    for (const Frame& frame : frames) {
        bytes.push_back(frame.bytes);
    }
    return bytes;
}

class FrameSplitterTest : public ::testing::TestWithParam<SongProgramme::Codec> {};

TEST_P(FrameSplitterTest, GivesBackExactlyTheStreamsFramesWithTheirTimes) {
    const SongProgramme& programme = vendor_site::songProgramme(GetParam());
    std::mt19937 random(1);
    const auto expected = programmeFrames(programme);
    EXPECT_EQ(split(programme.bytes(), random), expected);

    FrameSplitter splitter;
    std::vector<Frame> frames;
    splitter.feed(programme.bytes(), &frames);
    splitter.finish(&frames);
    ASSERT_EQ(frames.size(), expected.size());
    EXPECT_EQ(frames[5].offset, programme.frameOffsets()[5]);
    EXPECT_DOUBLE_EQ(frames[5].seconds(), programme.frameSeconds());
    EXPECT_EQ(splitter.codec(),
              GetParam() == SongProgramme::Codec::Mp3 ? Codec::MpegAudio : Codec::Adts);
    EXPECT_EQ(splitter.skippedBytes(), 0);
}

// Damaged streams must never put garbage into a song: whatever comes between frames, the frames
// that come out are frames of the stream, whole and in order.
TEST_P(FrameSplitterTest, SkipsGarbageFalseSyncsAndBrokenFramesToTheNextTrueFrame) {
    const SongProgramme& programme = vendor_site::songProgramme(GetParam());
    const auto frames = programmeFrames(programme);
    std::mt19937 random(2);
    QByteArray stream = "ID3\x04\x00\x00\x00\x00\x01\x00" + QByteArray(128, '\xff');
    std::vector<QByteArray> kept;
    // Frames of a tone: digital silence makes frames whose pieces can equal other frames.
    bool cutBefore = false;
    for (size_t i = 100; i < 500; ++i) {
        // Two cut frames in a row can add up to one frame's length: framing alone cannot tell
        // that from a frame (only a CRC could), so the damage here is one piece at a time.
        const auto damage = cutBefore ? 2 + random() % 4 : random() % 6;
        cutBefore = damage == 1;
        switch (damage) {
            case 0: {  // noise with sync-like bytes
                QByteArray noise(static_cast<qsizetype>(random() % 600), '\0');
                for (char& c : noise) {
                    c = random() % 3 == 0 ? '\xff' : char(random());
                }
                stream += noise;
                break;
            }
            case 1:  // a frame cut short by a dropped packet
                stream +=
                    frames[i].left(8 + static_cast<qsizetype>(random()) % (frames[i].size() - 16));
                continue;
            default:
                break;
        }
        stream += frames[i];
        kept.push_back(frames[i]);
    }
    stream += frames[500];
    kept.push_back(frames[500]);
    const auto out = split(stream, random);
    // Every frame out is a true frame. A frame just before damage cannot be confirmed by the
    // header after it and is dropped too, so about two in three come through here.
    size_t match = 0;
    for (const QByteArray& frame : out) {
        while (match < kept.size() && kept[match] != frame) {
            ++match;
        }
        ASSERT_LT(match, kept.size()) << "a frame that is not one of the stream's came out, "
                                      << frame.size() << " bytes, at " << (&frame - out.data());
    }
    EXPECT_GE(out.size() * 10, kept.size() * 6);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FrameSplitterTest,
                         ::testing::Values(SongProgramme::Codec::Mp3, SongProgramme::Codec::Aac));

TEST(FrameSplitter, FindsTheCodecFromTheBytesNotFromWhatTheServerSaid) {
    const SongProgramme& aac = vendor_site::songProgramme(SongProgramme::Codec::Aac);
    FrameSplitter splitter;
    std::vector<Frame> frames;
    splitter.feed(aac.bytes().left(20000), &frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().header.codec, Codec::Adts);
    EXPECT_EQ(frames.front().header.sampleRate, 44100);
    EXPECT_EQ(frames.front().header.samples, 1024);
}

TEST(FrameHeader, RefusesReservedValues) {
    const unsigned char good[] = {0xFF, 0xFB, 0x90, 0x64};
    ASSERT_TRUE(readFrameHeader(good, 4).has_value());
    EXPECT_EQ(readFrameHeader(good, 4)->length, 417);
    const unsigned char badRate[] = {0xFF, 0xFB, 0x9C, 0x64};
    const unsigned char badBitrate[] = {0xFF, 0xFB, 0xF0, 0x64};
    const unsigned char badVersion[] = {0xFF, 0xEB, 0x90, 0x64};
    const unsigned char badEmphasis[] = {0xFF, 0xFB, 0x90, 0x66};
    EXPECT_FALSE(readFrameHeader(badRate, 4));
    EXPECT_FALSE(readFrameHeader(badBitrate, 4));
    EXPECT_FALSE(readFrameHeader(badVersion, 4));
    EXPECT_FALSE(readFrameHeader(badEmphasis, 4));
    EXPECT_FALSE(readFrameHeader(good, 3));
}

}  // namespace
}  // namespace songs
