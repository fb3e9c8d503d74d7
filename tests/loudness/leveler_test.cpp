#include "loudness/Leveler.h"
#include "loudness/LearnedLoudness.h"
#include "tests/support/temp_env.h"

#include <gtest/gtest.h>

#include <cmath>

using loudness::Leveler;
using loudness::Measurement;

namespace {

// Runs the leveller on a station of a steady loudness for `seconds`, as the player's meter
// reports it four times a second, and returns the output loudness at the end; every step is
// checked against the glide rate.
double settle(Leveler& leveler, double stationLufs, double seconds, double startAt = 0.0) {
    double gain = leveler.gainDb();
    for (double t = startAt + 0.25; t <= startAt + seconds + 1e-9; t += 0.25) {
        const double next = leveler.update({stationLufs, t}, 0.25);
        EXPECT_LE(std::abs(next - gain), Leveler::kGlideDbPerSecond * 0.25 + 1e-9);
        gain = next;
    }
    return stationLufs + gain;
}

}  // namespace

TEST(Leveler, BringsAQuietAndALoudStationWithinOneLuOfTheTargetInTwentySeconds) {
    Leveler quiet;
    quiet.start(std::nullopt);
    EXPECT_DOUBLE_EQ(quiet.gainDb(), Leveler::kNewStationGainDb);
    EXPECT_NEAR(settle(quiet, -32.0, 20.0), -18.0, 1.0);
    Leveler loud;
    loud.start(std::nullopt);
    EXPECT_NEAR(settle(loud, -12.0, 20.0), -18.0, 1.0);
}

TEST(Leveler, AKnownStationStartsAtItsLearnedLevelAndAPauseDoesNotMoveIt) {
    Leveler leveler;
    leveler.start(std::nullopt);
    settle(leveler, -30.0, 30.0);
    const auto learned = leveler.learnedLufs();
    ASSERT_TRUE(learned);
    EXPECT_DOUBLE_EQ(*learned, -30.0);

    leveler.start(learned);
    EXPECT_DOUBLE_EQ(leveler.gainDb(), 12.0);
    // The meter starts afresh with few seconds heard: the learned value holds until it has more.
    EXPECT_DOUBLE_EQ(leveler.update({-25.0, 2.0}, 0.25), 12.0);
    // Silence is gated out of the integrated value, and a meter that reads nothing holds too.
    EXPECT_DOUBLE_EQ(leveler.update({std::nullopt, 12.0}, 0.25), 12.0);
    EXPECT_DOUBLE_EQ(leveler.update({-HUGE_VAL, 12.0}, 0.25), 12.0);
}

TEST(Leveler, TheGainStaysWithinItsBoundsAndShowsAsText) {
    Leveler leveler;
    leveler.start(-75.0 + 10.0);  // a station learned as nearly silent
    EXPECT_DOUBLE_EQ(leveler.gainDb(), Leveler::kMaxGainDb);
    EXPECT_EQ(loudness::gainText(4.46), QStringLiteral("Loudness: +4.5 dB"));
    EXPECT_EQ(loudness::gainText(-3.0), QStringLiteral("Loudness: -3.0 dB"));
    EXPECT_EQ(loudness::gainText(-0.01), QStringLiteral("Loudness: 0.0 dB"));
}

class LoudnessSettingsTest : public testing_support::TempFolderTest {};

TEST_F(LoudnessSettingsTest, KeepsTheSwitchTheTargetAndEachStationsLoudness) {
    loudness::LoudnessSettings s(settings());
    EXPECT_FALSE(s.even());
    s.setEven(true);
    EXPECT_TRUE(s.even());
    EXPECT_DOUBLE_EQ(s.target(), -18.0);
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Loudness"),
                           QStringLiteral("Target"), QStringLiteral("-23"));
    EXPECT_DOUBLE_EQ(s.target(), -23.0);
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Loudness"),
                           QStringLiteral("Target"), QStringLiteral("loud"));
    EXPECT_DOUBLE_EQ(s.target(), -18.0);
    const QString url = QStringLiteral("http://127.0.0.1:8080/quiet.mp3");
    EXPECT_FALSE(s.learned(url));
    s.setLearned(url, -31.96);
    ASSERT_TRUE(s.learned(url));
    EXPECT_DOUBLE_EQ(*s.learned(url), -32.0);
}
