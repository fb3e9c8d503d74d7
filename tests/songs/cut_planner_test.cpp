#include "songs/cut_planner.h"

#include <gtest/gtest.h>

namespace songs {
namespace {

struct Track {
    std::vector<double> starts;
    std::vector<double> durations;
    std::vector<double> energy;
};

// 26 ms frames at full level, with quiet stretches [from, to) seconds at the given level.
Track track(double seconds, std::vector<std::tuple<double, double, double>> quiet) {
    Track t;
    const double frame = 1152.0 / 44100.0;
    for (double at = 0; at < seconds; at += frame) {
        double level = 0.1;
        for (const auto& [from, to, value] : quiet) {
            if (at >= from && at + frame <= to) {
                level = value;
            }
        }
        t.starts.push_back(at);
        t.durations.push_back(frame);
        t.energy.push_back(level);
    }
    return t;
}

double cutTime(const Track& t, double nominal, double search = 3) {
    return t
        .starts[static_cast<size_t>(quietestCut(t.starts, t.durations, t.energy, nominal, search))];
}

TEST(CutPlanner, CutsInTheMiddleOfThePauseNearTheTitleChange) {
    const Track t = track(30, {{14.0, 14.4, 0.0}});
    EXPECT_NEAR(cutTime(t, 12.0), 14.2, 0.03);
    EXPECT_NEAR(cutTime(t, 16.5), 14.2, 0.03);
}

TEST(CutPlanner, IgnoresPausesOutsideTheWindowAndPrefersTheQuietestInside) {
    const Track t = track(40, {{5.0, 5.4, 0.0}, {19.0, 19.4, 0.001}, {21.0, 21.4, 0.00001}});
    EXPECT_NEAR(cutTime(t, 20.0), 21.2, 0.03);
    // A pause as quiet as another (both digital silence) loses to the one nearer the change.
    const Track two = track(40, {{18.0, 18.4, 0.0}, {22.5, 22.9, 0.0}});
    EXPECT_NEAR(cutTime(two, 21.0), 22.7, 0.03);
}

TEST(CutPlanner, WithoutAnyPauseCutsNearTheChangeAndBeyondTheFramesAtTheNearestFrame) {
    const Track flat = track(30, {});
    const double cut = cutTime(flat, 15.0);
    EXPECT_GE(cut, 12.0);
    EXPECT_LE(cut, 18.0);
    EXPECT_LE(cutTime(flat, 1.0), 4.0);  // the window reaches before the stream's start
    const Track t = track(10, {});
    EXPECT_EQ(quietestCut({}, {}, {}, 1.0, 3), 0);
    EXPECT_NEAR(cutTime(t, 50.0), t.starts.back(), 1e-9);
}

}  // namespace
}  // namespace songs
