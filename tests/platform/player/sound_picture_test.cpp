#include "platform/player/sound_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using platform::SoundPicture;
using platform::visualisationStyle;

constexpr int W = SoundPicture::kWidth;
constexpr int H = SoundPicture::kHeight;
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kOrange = qRgb(255, 128, 0);
const QRgb kRed = qRgb(255, 0, 0);

std::vector<float> tone(double hz, double left, double right, int frames = 4096) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2 * std::numbers::pi * hz * i / 44100.0);
        out.push_back(static_cast<float>(left * v));
        out.push_back(static_cast<float>(right * v));
    }
    return out;
}

std::vector<float> steady(float left, float right, int frames = 4096) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

SoundPicture drawn(const char* effect, int preset, const std::vector<float>& sound) {
    SoundPicture p(visualisationStyle(QString::fromUtf8(effect), preset));
    p.draw(sound);
    return p;
}

QRgb at(const SoundPicture& p, int x, int y) {
    return p.image().pixel(x, y) | 0xff000000u;
}

// The topmost lit row of a column; H when nothing is lit.
int top(const SoundPicture& p, int x) {
    for (int y = 0; y < H; ++y) {
        if (at(p, x, y) != kBlack) {
            return y;
        }
    }
    return H;
}

// The rows lit in a column.
std::vector<int> litRows(const SoundPicture& p, int x) {
    std::vector<int> rows;
    for (int y = 0; y < H; ++y) {
        if (at(p, x, y) != kBlack) {
            rows.push_back(y);
        }
    }
    return rows;
}

TEST(SoundPictureSpectrum, SilenceLightsOnlyTheBottomRowInBothChannelsColours) {
    for (int preset : {0, 3}) {
        const SoundPicture p = drawn("Battery", preset, steady(0, 0));
        EXPECT_EQ(p.image().size(), QSize(W, H));
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(litRows(p, x), std::vector<int>{H - 1}) << "preset " << preset << " x " << x;
            ASSERT_EQ(at(p, x, H - 1), kOrange);
        }
    }
    // Nothing received yet draws as silence.
    EXPECT_EQ(top(drawn("Battery", 3, {}), 100), H - 1);
}

TEST(SoundPictureSpectrum, ACentredToneRisesAsOneBarAtItsPitch) {
    const SoundPicture p = drawn("Battery", 3, tone(1000, 0.5, 0.5));
    int peak = 0;
    for (int x = 1; x < W; ++x) {
        if (top(p, x) < top(p, peak)) {
            peak = x;
        }
    }
    // 1 kHz lies about a fifth of the way across; half-amplitude sound reaches about halfway up.
    EXPECT_NEAR(peak, 40, 3);
    EXPECT_NEAR(top(p, peak), H / 2, 8);
    EXPECT_EQ(at(p, peak, top(p, peak)), kOrange);
    EXPECT_EQ(at(p, peak, H - 1), kOrange);
    // Far from the tone the bars stay down.
    EXPECT_GE(top(p, 150), H - 3);
    EXPECT_GE(top(p, 5), H - 12);
}

TEST(SoundPictureSpectrum, EachChannelDrawsInItsOwnColour) {
    const SoundPicture left = drawn("Battery", 3, tone(1000, 0.5, 0));
    const SoundPicture right = drawn("Battery", 3, tone(1000, 0, 0.5));
    EXPECT_EQ(at(left, 40, H - 10), kRed);
    EXPECT_EQ(at(right, 40, H - 10), qRgb(0, 128, 0));
    // The silent channel keeps its baseline.
    EXPECT_EQ(at(left, 150, H - 1), kOrange);
}

TEST(SoundPictureSpectrum, TheDecibelScaleShowsQuietSoundTheRootScaleHardlyShows) {
    const std::vector<float> quiet = tone(1000, 0.001, 0.001);
    EXPECT_LT(top(drawn("Bars", 0, quiet), 40), H * 2 / 3);
    EXPECT_GT(top(drawn("Battery", 3, quiet), 40), H - 8);
}

TEST(SoundPictureSpectrum, LinesAndDotsDrawTheOutlineOnly) {
    const std::vector<float> sound = tone(1000, 0.5, 0.5);
    const SoundPicture bars = drawn("Bars", 0, sound);
    const SoundPicture dots = drawn("Bars", 2, sound);
    const SoundPicture lines = drawn("Bars", 1, sound);
    EXPECT_EQ(top(dots, 40), top(bars, 40));
    EXPECT_EQ(top(lines, 40), top(bars, 40));
    EXPECT_LE(litRows(dots, 40).size(), 2u);
    EXPECT_GT(litRows(bars, 40).size(), 30u);
    // The line climbs from the lower bar beside the tone's, not from the bottom.
    EXPECT_GT(litRows(lines, 40).size(), 1u);
    EXPECT_LT(litRows(lines, 40).size(), litRows(bars, 40).size());
}

TEST(SoundPictureWave, SilenceIsAFlatLineInTheMiddleForEveryStyle) {
    for (int preset = 0; preset < 4; ++preset) {
        const SoundPicture p = drawn("Scope", preset, steady(0, 0));
        for (int x : {0, 100, W - 1}) {
            EXPECT_EQ(litRows(p, x), std::vector<int>{H / 2}) << "preset " << preset;
            EXPECT_EQ(at(p, x, H / 2), kOrange);
        }
    }
}

TEST(SoundPictureWave, EachStyleDrawsTheLevelItsOwnWay) {
    // Left half-way up, right silent, for longer than the picture spans.
    const std::vector<float> raised = steady(0.5f, 0, W * SoundPicture::kWaveStep);
    const int up = H / 2 - H / 4;
    EXPECT_EQ(top(drawn("Scope", 0, raised), 10), up);
    EXPECT_EQ(litRows(drawn("Scope", 0, raised), 10).size(), 2u);  // the dot and the right's
    EXPECT_EQ(litRows(drawn("Scope", 1, raised), 10).size(), std::size_t(H / 2 - up + 1));
    const SoundPicture centred = drawn("Waveform", 3, raised);
    EXPECT_EQ(top(centred, 10), up);
    EXPECT_EQ(litRows(centred, 10).back(), H / 2 + H / 4);
    EXPECT_EQ(at(centred, 10, up), kRed);
    // Point to point joins neighbouring columns: a full swing lights the whole height between.
    std::vector<float> swing;
    for (int i = 0; i < W * SoundPicture::kWaveStep; ++i) {
        const float v = (i / SoundPicture::kWaveStep) % 2 == 0 ? 0.9f : -0.9f;
        swing.push_back(v);
        swing.push_back(v);
    }
    EXPECT_GT(litRows(drawn("Scope", 2, swing), 11).size(), std::size_t(H * 3 / 4));
    EXPECT_EQ(litRows(drawn("Scope", 0, swing), 11).size(), 1u);
}

TEST(SoundPictureStereo, ACentredSoundStandsInTheMiddleAndOneSidedSoundLeans) {
    const SoundPicture centred = drawn("Ambience", 0, tone(440, 0.5, 0.5));
    int lit = 0;
    for (int x = 0; x < W; ++x) {
        const std::size_t rows = litRows(centred, x).size();
        lit += rows > 0 ? 1 : 0;
        if (x < W / 2 - 1 || x > W / 2 + 1) {
            EXPECT_EQ(rows, 0u) << x;
        }
    }
    EXPECT_GE(lit, 1);
    // The left channel alone leans across: columns away from the middle are lit.
    const SoundPicture leftOnly = drawn("Ambience", 0, tone(440, 0.8, 0));
    EXPECT_FALSE(litRows(leftOnly, W / 2 - 30).empty());
    // Left against right: a centred sound is the rising diagonal.
    const SoundPicture xy = drawn("Ambience", 1, tone(440, 0.8, 0.8));
    EXPECT_FALSE(litRows(xy, W / 2 + 40).empty());
    EXPECT_LT(litRows(xy, W / 2 + 40).front(), H / 2);
}

TEST(SoundPictureStereo, DotsFadeAwayInSilence) {
    SoundPicture p(visualisationStyle(QStringLiteral("Ambience"), 2));
    p.draw(tone(440, 0.5, 0.5));
    EXPECT_FALSE(litRows(p, W / 2).empty());
    // Silence keeps lighting the one dot where the sound is nothing; the rest fades within
    // a few seconds.
    for (int i = 0; i < 150; ++i) {
        p.draw(steady(0, 0));
    }
    EXPECT_EQ(litRows(p, W / 2), std::vector<int>{H - 1});
    EXPECT_EQ(top(p, W / 2 + 20), H);
}

// The player paints only what draw() reports as new, and keeps the picture on screen as a copy.
TEST(SoundPicture, ReportsOnlyChangedPicturesAndNeverDrawsOverTheOneShown) {
    for (const auto& [effect, preset] :
         {std::pair{"Spectrum", 0}, std::pair{"Spectrum", 1}, std::pair{"Scope", 1}}) {
        SCOPED_TRACE(effect + std::to_string(preset));
        SoundPicture p(visualisationStyle(QString::fromUtf8(effect), preset));
        EXPECT_TRUE(p.draw(tone(440, 0.5, 0.5)));
        const QImage shown = p.image();
        const QImage shownPixels = shown.copy();
        EXPECT_FALSE(p.draw(tone(440, 0.5, 0.5)));
        EXPECT_EQ(p.image(), shown);
        // Pictures drawn into the other buffer are whole: each equals a fresh drawing.
        for (const double hz : {3000.0, 440.0, 3000.0}) {
            EXPECT_TRUE(p.draw(tone(hz, 0.5, 0.9)));
            EXPECT_EQ(p.image(), drawn(effect, preset, tone(hz, 0.5, 0.9)).image());
        }
        EXPECT_EQ(shown, shownPixels);
        p.setSize(QSize(W * 2, H * 2));
        EXPECT_TRUE(p.draw(tone(3000, 0.5, 0.9)));
    }
}

}  // namespace
